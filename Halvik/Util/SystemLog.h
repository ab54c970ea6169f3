#pragma once
// The system log (syslog at warning priority), shared by the utility
// library's default backend and the core's log-file manager. Tests silence
// it process-wide so that a test run does not fill the machine's journal.

#include <string_view>

namespace Halvik {

class SystemLog {
public:
    SystemLog() = delete;
    // Writes one entry; the text is never used as a format.
    static void write(std::string_view text);
    static void setSilenced(bool silenced);
    static bool isSilenced();
};

} // namespace Halvik
