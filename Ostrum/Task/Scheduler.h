#pragma once
// Scheduler: timed work. A task handed over with a delay is posted to the
// work queue's worker pool once the delay has passed. Pending tasks wait in
// a min-heap on their due time; the scheduler asks the platform for one
// wake-up at the earliest due time (tickWithin), and the platform calls
// tick(), which posts every due task, earliest first, and asks for the next
// wake-up. Only one wake-up is ever pending: a request replaces the earlier
// one, and a task due later than the armed time costs one heap insertion.
// Wake-up requests are posted to the serial main worker queue, so the
// platform never handles two at once. A scheduled task cannot be cancelled;
// among equal due times no order is promised; an exception of a task is the
// worker pool's to report.
//
// in() may be called from any thread; tick() is called by the platform's
// timer on the main thread. The process-wide scheduler is sharedInstance();
// the work queue and the clock are given so that tests can stand in for them.

#include "Ostrum/Time.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

class WorkQueue;

class Scheduler {
public:
    using Runnable = std::function<void()>;
    using Clock = std::function<Time::SteadyTimePoint()>;

    // The process-wide scheduler (a SchedulerIOS), made on the first call.
    static Scheduler& sharedInstance();

    virtual ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs the task on the worker pool once the delay has passed; a delay of
    // 0 or less posts it at once. Returns at once.
    void in(Time::SteadyTimePoint::duration delay, const Runnable& task);
    // Posts every due task and asks for the next wake-up.
    void tick();
    // The time on the scheduler's clock, against which delays are counted.
    Time::SteadyTimePoint now() const;

protected:
    explicit Scheduler(WorkQueue& workQueue, Clock clock = Time::currentSteadyTime);

    // The platform calls tick() once, after about that duration; a later
    // request replaces an earlier one.
    virtual void tickWithin(Time::SteadyTimePoint::duration duration) = 0;

private:
    using Entry = std::pair<Time::SteadyTimePoint, Runnable>;
    static constexpr std::int64_t idle = std::numeric_limits<std::int64_t>::max();

    void requestTickWithin(Time::SteadyTimePoint::duration duration);

    WorkQueue& workQueue_;
    const Clock clock_;
    std::mutex mutex_;
    std::vector<Entry> pending_; // min-heap on the due time
    std::int64_t nextDueTime_ = idle; // steady nanoseconds of the armed wake-up
};
