/*
 * Turns a delay in seconds into a one-shot main-loop timer whose task checks a shared token just
 * before calling the callable.
 */
#include "Halvik/Async/Delay.h"

#include "Halvik/Async/MainRunLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

namespace Halvik {

std::atomic<bool> PRECISE_DELAY_FOR_UNIT_TESTING{false};

namespace {
// Keeps now + delay inside the clock's range.
constexpr double longestDelaySeconds = 100.0 * 365 * 24 * 3600;

std::chrono::nanoseconds toNanoseconds(double seconds)
{
    // Clamping comes first because converting an out-of-range double to int64 is undefined. The
    // cap of 3.1536e9 s gives about 3.15e18 ns, below the int64 limit of about 9.22e18.
    double bounded = std::clamp(seconds, 0.0, longestDelaySeconds);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(bounded * 1e9));
}
} // namespace

std::shared_ptr<DelayToken> runAfterDelay(double seconds, std::function<void()> callable)
{
    return runAfterDelay(seconds, PRECISE_DELAY_FOR_UNIT_TESTING.load(), std::move(callable));
}

std::shared_ptr<DelayToken> runAfterDelay(double seconds, bool precise, std::function<void()> callable)
{
    auto token = std::make_shared<DelayToken>();
    auto delay = toNanoseconds(seconds);
    // Without precise, a 2 s delay gets 200 ms of leeway and a 0 s delay gets none.
    auto leeway = precise ? std::chrono::nanoseconds(1000)
                          : std::chrono::nanoseconds(static_cast<std::uint64_t>(delay.count() / 10));
    MainRunLoop::shared().addTimer(MainRunLoop::Clock::now() + delay, leeway,
                                   [token, callable = std::move(callable)] {
                                       // Read when the timer fires, so a cancel made before this
                                       // check still wins.
                                       if (!token->isCancelled()) {
                                           callable();
                                       }
                                   });
    return token;
}

void sleepForSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace Halvik
