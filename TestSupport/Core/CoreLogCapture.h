#pragma once
// Captures the core's log lines (every line a channel shows) for the
// lifetime of the object by putting a recording log-file manager in place of
// the process one, and restores the previous manager afterwards. Lines are
// recorded synchronously on the logging thread, so a test can look at them
// as soon as the statement has run. Channel thresholds still apply.

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

class LogFileManager;

namespace VelmorTest {

struct CapturedCoreLine {
    std::string line;    // the whole formatted line
    std::string level;   // "TRACE", "DEBUG", "WARN", "ERROR", "FATAL" (no padding)
    std::string channel; // the channel name
    std::string message; // the message as logged (may span several lines)
};

class CoreLogCapture {
public:
    CoreLogCapture();
    ~CoreLogCapture();
    CoreLogCapture(const CoreLogCapture&) = delete;
    CoreLogCapture& operator=(const CoreLogCapture&) = delete;

    std::vector<CapturedCoreLine> lines() const;
    // Lines whose message contains the text.
    std::vector<CapturedCoreLine> matching(const std::string& text) const;
    // Lines of one channel.
    std::vector<CapturedCoreLine> onChannel(const std::string& channel) const;

    class Recorder;

private:
    boost::shared_ptr<Recorder> recorder_;
    boost::shared_ptr<LogFileManager> previous_;
};

// Splits a formatted line into level, channel and message; leaves the parts
// empty for a line that has not the channels' layout.
CapturedCoreLine parseCoreLine(const std::string& line);

} // namespace VelmorTest
