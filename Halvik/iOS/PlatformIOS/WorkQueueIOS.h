#pragma once
// WorkQueueIOS: the Halvik::WorkQueue over one OperationQueue (a named
// thread pool, or the main queue). Each task runs inside
// runnableWithNoExceptions, so a failing task is logged and the next one
// runs. A shut-down queue drops posted tasks silently until restart().
//
// Guarantee: perform() adds a task only while the queue reads as running
// under the queue's own monitor, and shutdownAndWait() sets the flag and
// cancels under that same monitor; so no task posted concurrently with a
// shutdown slips in after the cancel. Suspension is independent of shutdown.
// Every operation may be called from any thread; waitUntilAllTasksAreFinished()
// from a task of this queue waits for itself.

#include "Halvik/Async/Atomic.h"
#include "Halvik/Async/Monitor.h"
#include "Halvik/Async/OperationQueue.h"
#include "Halvik/Async/WorkQueue.h"
#include "Halvik/Async/WorkQueuePriority.h"

#include <memory>
#include <string>

namespace Halvik {

class WorkQueueIOS : public WorkQueue, public HasMonitor {
public:
    // Over an existing operation queue (the main queue).
    explicit WorkQueueIOS(std::shared_ptr<OperationQueue> operationQueue);
    // Over a new operation queue with that name and at most threadCount tasks at once.
    WorkQueueIOS(const std::string& name, int threadCount);

    virtual bool isShutdown() const;
    std::int64_t count() const override;
    void perform(Task task) override;
    virtual void perform(WorkQueuePriority priority, Task task);
    void suspend() override;
    void unsuspend() override;
    void cancelQueuedTasks() override;
    virtual void waitUntilAllTasksAreFinished();
    void shutdownAndWait() override;
    void restart() override;
    bool isCurrentlyRunningOnThisQueue() const override;

    const std::shared_ptr<OperationQueue>& operationQueue() const { return operationQueue_; }

private:
    const std::shared_ptr<OperationQueue> operationQueue_;
    AtomicBool isShutdown_{false};
};

} // namespace Halvik
