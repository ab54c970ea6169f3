#include "Halvik/Async/Watchdog.h"

namespace Halvik {

Watchdog::Watchdog(double timeLimitSeconds) : startDate_(Clock::now()), timeLimitSeconds_(timeLimitSeconds)
{
}

void Watchdog::arm()
{
    synchronized(startDate_, [&] {
        armed_ = true;
        startDate_.setValue(Clock::now());
    });
}

void Watchdog::triggerIfExpired(const std::function<void()>& callback)
{
    synchronized(startDate_, [&] {
        auto start = startDate_.value();
        if (!start || !armed_) {
            return;
        }
        std::chrono::duration<double> elapsed = Clock::now() - *start;
        if (elapsed.count() > timeLimitSeconds_) {
            armed_ = false;
            callback();
        }
    });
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
