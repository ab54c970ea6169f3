/*
 * Routes tasks by dispatch type and supplies what needs no queue: running on the caller, running
 * on fresh threads and polling a predicate. Everything else goes to the abstract operations. The
 * tasks run here go through the guard, so a failing one is logged and control carries on as after
 * a normal return.
 */
#include "Ostrum/Task/WorkQueue.h"

#include "Ostrum/Stopwatch.h"
#include "Ostrum/Task/TaskGuard.h"

#include <boost/make_shared.hpp>

#include <thread>

void WorkQueue::init() {}

WorkQueue::~WorkQueue() = default;

void WorkQueue::shutdownAndRestart()
{
    shutdown();
    init();
}

void WorkQueue::perform(const Runnable& task, DispatchType type)
{
    switch (type) {
    case DispatchType::Now:
        ZYR_RUN_GUARDED_TASK(task, "Unexpected exception performing task on current thread", TaskGuardReport::Message);
        break;
    case DispatchType::MainWorkerThread:
        performOnMainWorkerThread(task);
        break;
    case DispatchType::NewThread:
        performOnNewThread(task);
        break;
    case DispatchType::Sequential:
        performSequential(task);
        break;
    case DispatchType::UIThread:
        performOnUIThread(task);
        break;
    case DispatchType::WorkerThread:
    default:
        performOnWorkerThread(task);
        break;
    }
}

void WorkQueue::performOnUIThreadOrNow(const Runnable& task)
{
    // A task run at once here can overtake tasks posted to the UI thread earlier.
    if (currentThreadIsUI()) {
        ZYR_RUN_GUARDED_TASK(task, "Unexpected exception performing task on UI thread", TaskGuardReport::Message);
    } else {
        performOnUIThread(task);
    }
}

void WorkQueue::performOnNewThread(const Runnable& task)
{
    // The task is captured by copy because the detached thread may outlive the caller's object.
    std::thread([task] {
        ZYR_RUN_GUARDED_TASK(task, "Unexpected exception performing WorkQueue task.", TaskGuardReport::Message);
    }).detach();
}

boost::shared_ptr<Joinable> WorkQueue::performOnNewThreadJoinable(const Runnable& task)
{
    auto joinable = boost::make_shared<Joinable>();
    performOnNewThread([task, joinable] {
        // performOnNewThread guards too, but only this inner guard makes sure that
        // notifyFinished() is reached after a task that threw; otherwise join() would wait for
        // ever. The captured pointer keeps the handle alive even if the caller drops it.
        ZYR_RUN_GUARDED_TASK(task, "Unexpected exception performing joinable WorkQueue task.",
                             TaskGuardReport::Message);
        joinable->notifyFinished();
    });
    return joinable;
}

bool WorkQueue::yieldUIThreadUntil(const std::function<bool()>& predicate, std::int64_t timeoutMillis)
{
    return checkUntil(predicate, timeoutMillis, [] { std::this_thread::sleep_for(yieldStep); });
}

bool WorkQueue::checkUntil(const std::function<bool()>& predicate, std::int64_t timeoutMillis,
                           const std::function<void()>& pause)
{
    const Stopwatch stopwatch;
    const double limitSeconds = timeoutMillis / 1000.0;
    for (;;) {
        // Asked before the clock is looked at, so a condition that already holds wins even with a
        // time-out of 0 or one that ran out during the pause.
        if (predicate()) {
            return true;
        }
        // The limit is tested only between pauses, so a wait can overrun: with 250 ms and pauses
        // of 100 ms the checks fall at about 0, 100, 200 and 300 ms, and the last one gives up.
        if (timeoutMillis >= 0 && stopwatch.Elapsed().count() > limitSeconds) {
            return false;
        }
        pause();
    }
}

void WorkQueue::performIndexUpdate(const Runnable& task)
{
    performOnWorkerThread(task);
}
