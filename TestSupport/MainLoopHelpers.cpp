#include "TestSupport/MainLoopHelpers.h"

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Async/VelmorDocsWorkQueues.h"
#include "Halvik/Async/WorkQueues.h"
#include "TestSupport/TestSupport.h"

#include <algorithm>

namespace VelmorTest {

bool pumpMainLoopUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    if (!Halvik::MainRunLoop::isMainThread()) {
        return waitUntil(condition, timeout);
    }
    using Clock = Halvik::MainRunLoop::Clock;
    auto& loop = Halvik::MainRunLoop::shared();
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        auto now = Clock::now();
        if (now >= deadline) {
            return condition();
        }
        // Wakes early for posted tasks and timers; the slice bounds how long a
        // condition made true by another thread goes unnoticed.
        loop.runUntil(std::min<Clock::time_point>(deadline, now + std::chrono::milliseconds(5)));
    }
    return true;
}

bool drainQueues(const std::vector<std::shared_ptr<Halvik::WorkQueue>>& queues, std::chrono::milliseconds timeout)
{
    // The queues are looked at one after another, so a task can move from
    // one not yet looked at to one already passed (a worker task posting to
    // the main queue as it ends). Two empty passes in a row close that gap.
    bool emptyBefore = false;
    return pumpMainLoopUntil(
        [&] {
            const bool empty =
                std::all_of(queues.begin(), queues.end(), [](auto& q) { return q->count() == 0; });
            const bool drained = empty && emptyBefore;
            emptyBefore = empty;
            return drained;
        },
        timeout);
}

bool drainNamedQueues(std::chrono::milliseconds timeout)
{
    return drainQueues({Halvik::WorkQueues::Main(), Halvik::WorkQueues::Background(),
                        Halvik::WorkQueues::Sequential(), Halvik::VelmorDocsWorkQueues::mainWorkerQueue(),
                        Halvik::VelmorDocsWorkQueues::indexUpdateQueue()},
                       timeout);
}

} // namespace VelmorTest
