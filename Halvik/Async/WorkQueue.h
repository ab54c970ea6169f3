#pragma once
// Halvik::WorkQueue: a queue that runs posted tasks. Implementations:
// WorkQueueIOS (over an OperationQueue, including the main thread's) and
// CurrentThreadQueue (inline). Every operation may be called from any thread.
// A task that throws is logged by the queue's guard and never reaches the
// poster; a task posted while the queue is shut down is dropped silently.

#include <cstdint>
#include <functional>

namespace Halvik {

class WorkQueue {
public:
    using Task = std::function<void()>;

    virtual ~WorkQueue() = default;

    // Posts the task.
    virtual void perform(Task task) = 0;
    // Stops starting queued tasks (running ones go on) / starts them again.
    virtual void suspend() = 0;
    virtual void unsuspend() = 0;
    // Tasks queued or running.
    virtual std::int64_t count() const = 0;
    // Drops the tasks that have not started.
    virtual void cancelQueuedTasks() = 0;
    // Refuses new tasks, drops queued ones and waits for running ones
    // (without waiting when called from a task of this queue).
    virtual void shutdownAndWait() = 0;
    // Accepts tasks again after shutdownAndWait().
    virtual void restart() = 0;
    // Whether the calling thread is running a task of this queue.
    virtual bool isCurrentlyRunningOnThisQueue() const = 0;
};

} // namespace Halvik
