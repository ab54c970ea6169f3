/*
 * Compares the time since the last arming with a limit whenever it is asked. The armed flag is a
 * plain bool, so it is read and written only under the start date's monitor, which keeps flag and
 * date consistent.
 */
#include "Halvik/Async/Watchdog.h"

namespace Halvik {

Watchdog::Watchdog(double timeLimitSeconds, Now now)
    : startDate_(Clock::now()), timeLimitSeconds_(timeLimitSeconds),
      now_(now ? std::move(now) : Now([] { return Clock::now(); }))
{
    // startDate_ is declared before now_ and is therefore initialised first, when the given clock
    // is not yet available; the date is replaced from that clock here.
    startDate_.setValue(now_());
}

void Watchdog::arm()
{
    synchronized(startDate_, [&] {
        armed_ = true;
        startDate_.setValue(now_());
    });
}

void Watchdog::triggerIfExpired(const std::function<void()>& callback)
{
    synchronized(startDate_, [&] {
        auto start = startDate_.value();
        if (!start || !armed_) {
            return;
        }
        std::chrono::duration<double> elapsed = now_() - *start;
        // The comparison is strict: with a limit of 2 seconds, exactly 2.0 elapsed does not
        // trigger.
        if (elapsed.count() > timeLimitSeconds_) {
            // Disarming first lets the callback arm the watchdog again without that new arming
            // being wiped out afterwards.
            armed_ = false;
            callback();
        }
    });
}

bool Watchdog::isArmed() const
{
    return synchronized(startDate_, [&] { return armed_; });
}

bool Watchdog::disarm()
{
    return synchronized(startDate_, [&] {
        bool wasArmed = armed_;
        armed_ = false;
        return wasArmed;
    });
}

} // namespace Halvik
