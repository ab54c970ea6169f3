#pragma once
// The queue operations that hand out promises: run a callable on a queue
// and get its outcome as a promise (call, callInBackground), or wait for it
// (sync). A callable that throws rejects its promise; a task posted to a
// queue that is shut down is dropped and its promise stays pending.

#include "Halvik/Async/Promise.h"
#include "Halvik/Async/WorkQueuePriority.h"
#include "Halvik/Async/WorkQueues.h"
#include "Halvik/iOS/PlatformIOS/WorkQueueIOS.h"

#include <type_traits>
#include <utility>

namespace Halvik {

template <class F>
using CallableResult = std::decay_t<std::invoke_result_t<F&>>;

// A pending promise and the task that runs the callable and settles it.
template <class F>
std::pair<PromisePtr<CallableResult<F>>, WorkQueue::Task> callableToRunnable(F&& callable)
{
    auto promise = Promise<CallableResult<F>>::make();
    WorkQueue::Task task = [promise, callable = std::forward<F>(callable)]() mutable {
        std::optional<CallableResult<F>> value;
        try {
            value.emplace(callable());
        } catch (...) {
            promise->reject(std::current_exception());
            return;
        }
        promise->resolve(std::move(*value));
    };
    return {std::move(promise), std::move(task)};
}

template <class F>
PromisePtr<CallableResult<F>> call(WorkQueue& queue, F&& callable)
{
    auto [promise, task] = callableToRunnable(std::forward<F>(callable));
    queue.perform(std::move(task));
    return promise;
}

template <class F>
PromisePtr<CallableResult<F>> call(WorkQueueIOS& queue, WorkQueuePriority priority, F&& callable)
{
    auto [promise, task] = callableToRunnable(std::forward<F>(callable));
    queue.perform(priority, std::move(task));
    return promise;
}

// Runs the callable on the queue and waits for its value. From a task of
// the same queue it runs inline. On the main thread it logs a warning and
// still waits. Throws PromiseError when the task was cancelled before it ran.
template <class F>
CallableResult<F> sync(WorkQueueIOS& queue, WorkQueuePriority priority, F&& callable)
{
    if (queue.isCurrentlyRunningOnThisQueue()) {
        return callable();
    }
    if (isMainThread()) {
        Log::warning("WorkQueue.sync should not be called on the UI thread");
    }
    auto [promise, task] = callableToRunnable(std::forward<F>(callable));
    queue.operationQueue()->addOperationAndWait(std::move(task), operationPriority(priority));
    return promise->getValue();
}

template <class F>
PromisePtr<CallableResult<F>> callInBackground(F&& callable)
{
    return call(*WorkQueues::Background(), std::forward<F>(callable));
}

} // namespace Halvik
