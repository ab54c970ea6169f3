// The platform side of Time: the system clock as the platform reports it and
// the system time zone's offset from GMT, read from the C library's zone
// data (TZ, or /etc/localtime) at every call.

#include "Ostrum/Time.h"

#include "Ostrum/Debug/Channel.h"

#include <time.h>

namespace Time {
namespace detail {

namespace {

// Offset of the current system zone from GMT, in seconds, at the instant.
long offsetFromGMT(std::int64_t secondsSince1970)
{
    ::tzset();
    const std::time_t instant = static_cast<std::time_t>(secondsSince1970);
    std::tm tm{};
    if (!::localtime_r(&instant, &tm)) {
        return 0;
    }
    return tm.tm_gmtoff;
}

} // namespace

std::int64_t getSystemCurrentTimeMillis()
{
    const double seconds
        = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return static_cast<std::int64_t>(seconds * 1000.0);
}

Milliseconds toGMT(Milliseconds local)
{
    const std::int64_t s = local.count() / 1000;
    const long first = offsetFromGMT(s);
    // The offset in force at the GMT instant being computed, so that times
    // next to a daylight-saving change land on the right side of it.
    const long second = offsetFromGMT(s - first);
    const Milliseconds gmt(local.count() - std::int64_t(second) * 1000);
    ZYR_DEBUG("TimeIOS", "offset {0} local {1} -> gmt {2}", second, toString(local), toString(gmt));
    return gmt;
}

Milliseconds toLocal(Milliseconds gmt)
{
    const long offset = offsetFromGMT(gmt.count() / 1000);
    const Milliseconds local(gmt.count() + std::int64_t(offset) * 1000);
    ZYR_DEBUG("TimeIOS", "offset {0} gmt {1} -> local {2}", offset, toString(gmt), toString(local));
    return local;
}

} // namespace detail
} // namespace Time
