#pragma once
// Watchdog: a time limit that its owner arms, checks and disarms. It never
// fires by itself: triggerIfExpired() calls the callback (once per arming)
// when more than the limit has passed since arm(). All operations hold the
// monitor of the start date, which is recursive, so the callback may arm or
// disarm the same watchdog. Time comes from a clock given at construction
// (the steady clock unless a test moves its own). Any thread may call.

#include "Halvik/Async/Atomic.h"

#include <chrono>
#include <functional>
#include <optional>

namespace Halvik {

class Watchdog {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    // An empty clock reads the steady clock.
    explicit Watchdog(double timeLimitSeconds, Now now = Now());
    virtual ~Watchdog() = default;

    // Starts (or restarts) the watch.
    virtual void arm();
    // When armed and the limit has passed: disarms, then calls the callback
    // still holding the monitor.
    virtual void triggerIfExpired(const std::function<void()>& callback);
    // Whether it was armed; leaves it disarmed (the start date stays).
    virtual bool disarm();
    // Whether it is armed now, leaving it as it is.
    bool isArmed() const;

    double timeLimitSeconds() const { return timeLimitSeconds_; }

private:
    bool armed_ = false;
    Atomic<std::optional<Clock::time_point>> startDate_;
    const double timeLimitSeconds_;
    const Now now_;
};

} // namespace Halvik
