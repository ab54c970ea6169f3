/*
 * Turns the settling of one promise into work on a queue. The derived templates differ in what
 * becomes of the handler's outcome: it is dropped, becomes the chained promise's value, is itself
 * a promise to follow, or, for failures, is set aside while the original error travels on. Where
 * there is a chained promise, the constructor creates it, so it can be handed out before call()
 * runs. The value type of the chain may change from T to U on the way.
 */
#pragma once
// The handler objects a promise keeps until it settles. call() never runs a
// handler itself: it posts one task to the handler's queue; the task owns a
// copy of the value and settles the chained promise with the outcome, so a
// failing handler rejects the chained promise and never escapes into the
// queue.

#include "Halvik/Async/WorkQueue.h"
#include "Halvik/Util/BaseError.h"

#include <exception>
#include <functional>
#include <memory>

namespace Halvik {

template <class T>
class Promise;

template <class T>
using PromisePtr = std::shared_ptr<Promise<T>>;

template <class A>
class PromiseCallback {
public:
    virtual ~PromiseCallback() = default;
    virtual void call(const A&) {}
};

// There is no chained promise here, so an exception from the handler leaves the task and ends at
// the queue's guard.
template <class T>
class SimplePromiseCallback : public PromiseCallback<T> {
public:
    SimplePromiseCallback(std::function<void(const T&)> handler, std::shared_ptr<WorkQueue> queue)
        : handler_(std::move(handler)), queue_(std::move(queue))
    {
    }

    void call(const T& value) override
    {
        // The lambda copies the handler and the value and does not capture this, so the task stays
        // valid if the callback object is destroyed before the queue gets to it.
        queue_->perform([handler = handler_, value] { handler(value); });
    }

private:
    std::function<void(const T&)> handler_;
    std::shared_ptr<WorkQueue> queue_;
};

template <class T, class U>
class ChainedCallback : public PromiseCallback<T> {
public:
    ChainedCallback(std::function<U(const T&)> handler, std::shared_ptr<WorkQueue> queue)
        : chainedPromise_(std::make_shared<Promise<U>>()), handler_(std::move(handler)), queue_(std::move(queue))
    {
    }

    const PromisePtr<U>& chainedPromise() const { return chainedPromise_; }

    void call(const T& value) override
    {
        queue_->perform([handler = handler_, chained = chainedPromise_, value] {
            // The optional carries the result out of the try block, so U needs no default
            // constructor and an exception thrown by resolve() is not mistaken for a failure of
            // the handler.
            std::optional<U> result;
            try {
                result.emplace(handler(value));
            } catch (...) {
                chained->reject(std::current_exception());
                return;
            }
            chained->resolve(std::move(*result));
        });
    }

    // Passes a failure of the source promise on without running the handler or using the queue;
    // the chained promise is rejected on the caller's thread.
    void reject(const ErrorValue& error) { chainedPromise_->reject(error); }

private:
    PromisePtr<U> chainedPromise_;
    std::function<U(const T&)> handler_;
    std::shared_ptr<WorkQueue> queue_;
};

template <class T, class U>
class ReturnedPromiseCallback : public PromiseCallback<T> {
public:
    ReturnedPromiseCallback(std::function<PromisePtr<U>(const T&)> handler, std::shared_ptr<WorkQueue> queue)
        : chainedPromise_(std::make_shared<Promise<U>>()), handler_(std::move(handler)), queue_(std::move(queue))
    {
    }

    const PromisePtr<U>& chainedPromise() const { return chainedPromise_; }

    void call(const T& value) override
    {
        queue_->perform([handler = handler_, chained = chainedPromise_, value] {
            PromisePtr<U> returned;
            try {
                returned = handler(value);
            } catch (...) {
                chained->reject(std::current_exception());
                return;
            }
            // The chained promise settles only once the returned one does: an inner value of 5
            // arrives as resolve(5), an inner error as reject() with that same error. If the inner
            // promise stays pending, so does the chained one.
            returned->then([chained](const U& result) { chained->resolve(result); })
                ->failed([chained](const ErrorValue& error) { chained->reject(error); });
        });
    }

private:
    PromisePtr<U> chainedPromise_;
    std::function<PromisePtr<U>(const T&)> handler_;
    std::shared_ptr<WorkQueue> queue_;
};

template <class T>
class FailedPromiseCallback : public PromiseCallback<ErrorValue> {
public:
    FailedPromiseCallback(std::function<void(const ErrorValue&)> handler, std::shared_ptr<WorkQueue> queue)
        : chainedPromise_(std::make_shared<Promise<T>>()), handler_(std::move(handler)), queue_(std::move(queue))
    {
        // Each run of the handler ends by rejecting this promise, so with the switch left on, a
        // failure the handler has already seen could be logged again as unobserved.
        chainedPromise_->setLogUnhandledFailures(false);
    }

    const PromisePtr<T>& chainedPromise() const { return chainedPromise_; }

    void call(const ErrorValue& error) override
    {
        queue_->perform([handler = handler_, chained = chainedPromise_, error] {
            // Keeps the handler's exception aside so that the rejection below still happens.
            std::exception_ptr handlerError;
            try {
                handler(error);
            } catch (...) {
                handlerError = std::current_exception();
            }
            // Must come before the rethrow, which would otherwise leave the chained promise
            // pending. Later links receive the original error, never the handler's own exception.
            chained->reject(error);
            if (handlerError) {
                std::rethrow_exception(handlerError); // for the queue's guard to log
            }
        });
    }

private:
    PromisePtr<T> chainedPromise_;
    std::function<void(const ErrorValue&)> handler_;
    std::shared_ptr<WorkQueue> queue_;
};

} // namespace Halvik
