/*
 * Routes the core's kinds of work to named queues: each perform method picks a queue and an error
 * message, and post() wraps the task in the guard and queues it. Suspending and resuming act on
 * the main worker queue alone, and suspended_ decides whether a call gets through to it. Waiting
 * on the UI thread turns the main run loop instead of blocking it.
 */
#include "Ostrum/iOSImpl/WorkQueueBridgeAdapter.h"

#include "Ostrum/Singleton.h"
#include "Ostrum/Task/TaskGuard.h"

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Async/VelmorDocsWorkQueues.h"
#include "Halvik/Async/WorkQueues.h"

using Halvik::VelmorDocsWorkQueues;
using Halvik::WorkQueues;

WorkQueue& WorkQueue::sharedInstance()
{
    return Zyr::singletonInstance<WorkQueue, WorkQueueBridgeAdapter>();
}

WorkQueueBridgeAdapter::WorkQueueBridgeAdapter() = default;

WorkQueueBridgeAdapter::~WorkQueueBridgeAdapter() = default;

void WorkQueueBridgeAdapter::post(Halvik::WorkQueue& queue, const Runnable& task, const char* message)
{
    // The closure copies the task but only the pointer to the message, so the text must live until
    // the task has run; the callers here pass string literals.
    queue.perform([task, message] {
        ZYR_RUN_GUARDED_TASK(task, message, TaskGuardReport::MessageWithDiagnostics);
    });
}

void WorkQueueBridgeAdapter::shutdownAndRestart()
{
    VelmorDocsWorkQueues::shutdownAndRestart();
}

void WorkQueueBridgeAdapter::performOnWorkerThread(const Runnable& task)
{
    post(*WorkQueues::Background(), task, "Unexpected exception performing task on worker thread");
}

void WorkQueueBridgeAdapter::performOnUIThread(const Runnable& task)
{
    post(*WorkQueues::Main(), task, "Unexpected exception performing task on UI thread");
}

void WorkQueueBridgeAdapter::performOnMainWorkerThread(const Runnable& task)
{
    post(*VelmorDocsWorkQueues::mainWorkerQueue(), task,
         "Unexpected exception performing task on main worker thread");
}

void WorkQueueBridgeAdapter::performSequential(const Runnable& task)
{
    post(*WorkQueues::Sequential(), task, "Unexpected exception performing task on sequential thread");
}

void WorkQueueBridgeAdapter::performIndexUpdate(const Runnable& task)
{
    post(*VelmorDocsWorkQueues::indexUpdateQueue(), task,
         "Unexpected exception performing task on performIndexUpdate thread");
}

// Despite the name this holds back the main worker queue; tasks for the UI thread still go to
// another queue.
void WorkQueueBridgeAdapter::suspendMainThreadWork()
{
    if (suspended_.load()) {
        return;
    }
    suspended_.store(true);
    VelmorDocsWorkQueues::mainWorkerQueue()->suspend();
}

void WorkQueueBridgeAdapter::resumeMainThreadWork()
{
    if (!suspended_.load()) {
        return;
    }
    suspended_.store(false);
    VelmorDocsWorkQueues::mainWorkerQueue()->unsuspend();
}

bool WorkQueueBridgeAdapter::currentThreadIsUI()
{
    return Halvik::MainRunLoop::isMainThread();
}

bool WorkQueueBridgeAdapter::yieldUIThreadUntil(const std::function<bool()>& predicate, std::int64_t timeoutMillis)
{
    if (!Halvik::MainRunLoop::isMainThread()) {
        return WorkQueue::yieldUIThreadUntil(predicate, timeoutMillis);
    }
    return checkUntil(predicate, timeoutMillis, [] {
        // The deadline is computed on each call, giving every turn its own yieldStep; one computed
        // outside would have passed by the second turn.
        Halvik::MainRunLoop::shared().runUntil(Halvik::MainRunLoop::Clock::now() + yieldStep);
    });
}
