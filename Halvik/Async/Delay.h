#pragma once
// Delayed work on the main thread. runAfterDelay() returns at once; the
// callable runs at most once, on the main thread (MainRunLoop), never before
// the delay and by design no later than the delay plus the leeway (a tenth
// of the delay, or 1000 ns when precise), as far as the main thread is free.
// It never runs inside runAfterDelay(), even for a delay of 0 on the main
// thread. The timer keeps the callable and the token alive until it fires.
// The callable runs without a task guard and must not throw. Any thread may
// call runAfterDelay(); the token may be cancelled from any thread.

#include "Halvik/Async/DelayToken.h"

#include <atomic>
#include <functional>
#include <memory>

namespace Halvik {

// Chooses the 1000 ns leeway for every runAfterDelay() that does not say.
extern std::atomic<bool> PRECISE_DELAY_FOR_UNIT_TESTING;

// Negative delays count as 0; delays beyond a hundred years as a hundred years.
std::shared_ptr<DelayToken> runAfterDelay(double seconds, std::function<void()> callable);
std::shared_ptr<DelayToken> runAfterDelay(double seconds, bool precise, std::function<void()> callable);

// Blocks the calling thread.
void sleepForSeconds(double seconds);

} // namespace Halvik
