#pragma once
// WorkQueueBridgeAdapter: the WorkQueue that runs, over the utility
// library's named queues, so that the core shares its threads with the rest
// of the program:
//   worker thread     WorkQueues::Background        (8 at once)
//   UI thread         WorkQueues::Main               (the main thread)
//   main worker       VelmorDocsWorkQueues::mainWorkerQueue  (serial)
//   sequential        WorkQueues::Sequential         (serial)
//   index update      VelmorDocsWorkQueues::indexUpdateQueue (5 at once)
// Each posted task runs inside the core's task guard (a standard exception is
// reported with its diagnostic text) and inside the queue's own guard.
//
// Every operation may be called from any thread, except yieldUIThreadUntil(),
// which is meant for the main thread, whose run loop it turns. The suspended
// flag makes repeated suspends one suspension that one resume undoes; a
// resume without a suspend of this adapter leaves the queue alone.
// shutdownAndRestart() blocks until the running tasks of the four worker
// queues have ended and drops their queued ones.

#include "Ostrum/Task/WorkQueue.h"

#include "Halvik/Async/WorkQueue.h"

#include <atomic>

class WorkQueueBridgeAdapter : public WorkQueue {
public:
    WorkQueueBridgeAdapter();
    ~WorkQueueBridgeAdapter() override;

    void shutdownAndRestart() override;
    void performOnWorkerThread(const Runnable& task) override;
    void performOnUIThread(const Runnable& task) override;
    void performOnMainWorkerThread(const Runnable& task) override;
    void performSequential(const Runnable& task) override;
    void suspendMainThreadWork() override;
    void resumeMainThreadWork() override;
    bool currentThreadIsUI() override;
    // On the main thread the run loop turns between the checks, so UI events,
    // timers and main-queue tasks are handled meanwhile; another thread, which
    // has no run loop, sleeps between them.
    bool yieldUIThreadUntil(const std::function<bool()>& predicate, std::int64_t timeoutMillis) override;
    void performIndexUpdate(const Runnable& task) override;

private:
    // Posts the task inside the core's guard, which reports with the message.
    static void post(Halvik::WorkQueue& queue, const Runnable& task, const char* message);

    std::atomic<bool> suspended_{false};
};
