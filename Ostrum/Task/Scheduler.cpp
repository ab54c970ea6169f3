/*
 * Keeps delayed tasks in a heap and moves them to the worker pool when a tick finds them due. One
 * mutex guards the heap and the armed time, which in() and tick() both update before they ask for
 * a wake-up.
 */
#include "Ostrum/Task/Scheduler.h"

#include "Ostrum/Stopwatch.h"
#include "Ostrum/Task/WorkQueue.h"

#include <algorithm>

namespace {
// Orders the heap so that its front is the earliest due time.
bool dueLater(const std::pair<Time::SteadyTimePoint, Scheduler::Runnable>& a,
              const std::pair<Time::SteadyTimePoint, Scheduler::Runnable>& b)
{
    // The standard heap functions keep the greatest element in front, hence the reversed
    // comparison.
    return a.first > b.first;
}
} // namespace

Scheduler::Scheduler(WorkQueue& workQueue, Clock clock) : workQueue_(workQueue), clock_(std::move(clock)) {}

Scheduler::~Scheduler() = default;

Time::SteadyTimePoint Scheduler::now() const
{
    return clock_();
}

void Scheduler::in(Time::SteadyTimePoint::duration delay, const Runnable& task)
{
    const Stopwatch stopwatch("void Scheduler::in(Time::SteadyTimePoint::duration, const Scheduler::Runnable &)",
                              Stopwatch::defaultThreshold);
    if (delay <= Time::SteadyTimePoint::duration::zero()) {
        workQueue_.performOnWorkerThread(task);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const Time::SteadyTimePoint due = clock_() + delay;
    pending_.emplace_back(due, task);
    std::push_heap(pending_.begin(), pending_.end(), dueLater);
    // Only a new earliest task re-arms: with a wake-up armed for 500, a task due at 800 just joins
    // the heap, while one due at 300 replaces it.
    if (due.time_since_epoch().count() < nextDueTime_) {
        nextDueTime_ = due.time_since_epoch().count();
        requestTickWithin(delay);
    }
}

void Scheduler::tick()
{
    const Stopwatch stopwatch("void Scheduler::tick()", Stopwatch::defaultThreshold);
    std::lock_guard<std::mutex> lock(mutex_);
    const Time::SteadyTimePoint now = clock_();
    while (!pending_.empty()) {
        const Time::SteadyTimePoint due = pending_.front().first;
        if (now < due) {
            nextDueTime_ = due.time_since_epoch().count();
            requestTickWithin(due - now);
            return;
        }
        std::pop_heap(pending_.begin(), pending_.end(), dueLater);
        // pop_heap has moved the earliest entry to the back, where it is posted and then removed.
        workQueue_.performOnWorkerThread(pending_.back().second);
        pending_.pop_back();
    }
    // The largest value, so the next delayed task is sure to arm a wake-up.
    nextDueTime_ = idle;
}

void Scheduler::requestTickWithin(Time::SteadyTimePoint::duration duration)
{
    // The queued lambda holds a plain this, so the scheduler must outlive it.
    workQueue_.performOnMainWorkerThread([this, duration] { tickWithin(duration); });
}
