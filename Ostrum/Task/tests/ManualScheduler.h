#pragma once
// A scheduler for tests whose clock moves only when the test says: due
// tasks go to the real worker pool (or the given work queue) when the test
// calls advance(). The wake-ups it would ask the platform for are recorded
// instead of armed; they are requested through the main worker queue, so
// they show up shortly after the in() call, and the destructor waits for
// the named queues to drain so that none arrives after it. Any thread may
// call it.

#include "Ostrum/Task/Scheduler.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/MainLoopHelpers.h"

#include <mutex>
#include <vector>

namespace VelmorTest {

class ManualScheduler : public Scheduler {
public:
    explicit ManualScheduler(WorkQueue& queue = WorkQueue::sharedInstance())
        : Scheduler(queue, [this] {
              std::lock_guard<std::mutex> lock(mutex_);
              return now_;
          })
    {
    }

    ~ManualScheduler() override { drainNamedQueues(); }

    // Moves the clock on and posts every task that fell due.
    void advance(Time::SteadyDuration by)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            now_ += by;
        }
        tick();
    }

    std::vector<Time::SteadyDuration> wakeUps() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return wakeUps_;
    }

protected:
    void tickWithin(Time::SteadyDuration duration) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wakeUps_.push_back(duration);
    }

private:
    mutable std::mutex mutex_;
    Time::SteadyTimePoint now_ = Time::currentSteadyTime();
    std::vector<Time::SteadyDuration> wakeUps_;
};

} // namespace VelmorTest
