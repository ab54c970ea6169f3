#pragma once
// Watchdog: a time limit that its owner arms, checks and disarms. It never
// fires by itself: triggerIfExpired() calls the callback (once per arming)
// when more than the limit has passed since arm(). All operations hold the
// monitor of the start date, which is recursive, so the callback may arm or
// disarm the same watchdog. Any thread may call.

#include "Halvik/Async/Atomic.h"

#include <chrono>
#include <functional>
#include <optional>

namespace Halvik {

class Watchdog {
public:
    using Clock = std::chrono::steady_clock;

    explicit Watchdog(double timeLimitSeconds);
    virtual ~Watchdog() = default;

    // Starts (or restarts) the watch.
    virtual void arm();
    // When armed and the limit has passed: disarms, then calls the callback
    // still holding the monitor.
    virtual void triggerIfExpired(const std::function<void()>& callback);
    // Whether it was armed; leaves it disarmed (the start date stays).
    virtual bool disarm();

    double timeLimitSeconds() const { return timeLimitSeconds_; }

private:
    bool armed_ = false;
    Atomic<std::optional<Clock::time_point>> startDate_;
    const double timeLimitSeconds_;
};

} // namespace Halvik
