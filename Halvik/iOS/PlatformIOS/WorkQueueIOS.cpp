/*
 * Puts a shutdown flag in front of a single OperationQueue. Adding a task and shutting down meet
 * under this object's monitor, while suspending, cancelling and waiting go straight to the
 * operation queue without it.
 */
#include "Halvik/iOS/PlatformIOS/WorkQueueIOS.h"

#include "Halvik/Async/NoExceptions.h"

namespace Halvik {

WorkQueueIOS::WorkQueueIOS(std::shared_ptr<OperationQueue> operationQueue)
    : operationQueue_(std::move(operationQueue))
{
}

WorkQueueIOS::WorkQueueIOS(const std::string& name, int threadCount)
    : operationQueue_(OperationQueue::make(name, threadCount))
{
}

bool WorkQueueIOS::isShutdown() const
{
    return isShutdown_.value();
}

std::int64_t WorkQueueIOS::count() const
{
    return operationQueue_->operationCount();
}

void WorkQueueIOS::perform(Task task)
{
    perform(WorkQueuePriority::normal, std::move(task));
}

void WorkQueueIOS::perform(WorkQueuePriority priority, Task task)
{
    // Spares wrapping a task that would be dropped anyway. The flag may still change after this
    // line, so the check under the monitor is the one that decides.
    if (isShutdown()) {
        return;
    }
    auto guarded = runnableWithNoExceptions(std::move(task));
    synchronized(*this, [&] {
        if (!isShutdown()) {
            operationQueue_->addOperation(std::move(guarded), operationPriority(priority));
        }
    });
}

void WorkQueueIOS::suspend()
{
    operationQueue_->setSuspended(true);
}

void WorkQueueIOS::unsuspend()
{
    operationQueue_->setSuspended(false);
}

void WorkQueueIOS::cancelQueuedTasks()
{
    operationQueue_->cancelAllOperations();
}

void WorkQueueIOS::waitUntilAllTasksAreFinished()
{
    operationQueue_->waitUntilAllOperationsAreFinished();
}

void WorkQueueIOS::shutdownAndWait()
{
    // Under the monitor perform() adds under: nothing is added between the
    // flag and the cancel.
    synchronized(*this, [&] {
        isShutdown_.setValue(true);
        operationQueue_->cancelAllOperations();
    });
    // A task that shuts down its own queue would wait for itself here, so it leaves with the flag
    // set and the queue cancelled.
    if (isCurrentlyRunningOnThisQueue()) {
        return;
    }
    operationQueue_->waitUntilAllOperationsAreFinished();
}

void WorkQueueIOS::restart()
{
    // Clears the flag and nothing else: a suspended queue stays suspended after a restart.
    isShutdown_.setValue(false);
}

bool WorkQueueIOS::isCurrentlyRunningOnThisQueue() const
{
    OperationQueue* current = OperationQueue::current();
    return current != nullptr && current == operationQueue_.get();
}

} // namespace Halvik
