/*
 * Sends text to syslog unless a process-wide atomic flag silences it; the view is copied first
 * because "%s" needs a terminating null.
 */
#include "Halvik/Util/SystemLog.h"

#include <syslog.h>

#include <atomic>
#include <string>

namespace Halvik {

namespace {
std::atomic<bool> silenced{false};
}

void SystemLog::write(std::string_view text)
{
    if (silenced.load(std::memory_order_relaxed)) {
        return;
    }
    std::string copy(text);
    ::syslog(LOG_WARNING, "%s", copy.c_str());
}

void SystemLog::setSilenced(bool value)
{
    silenced.store(value);
}

bool SystemLog::isSilenced()
{
    return silenced.load();
}

} // namespace Halvik
