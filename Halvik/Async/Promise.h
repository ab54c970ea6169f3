#pragma once
// Promise<T>: the single asynchronous result of one operation. It starts
// pending, is settled once by its producer (fulfilled with a value or
// rejected with an error) and hands its outcome to the handlers attached to
// it. Settling never runs a handler: each handler is posted to a queue (the
// one named when it was attached, else the promise's queue, by default the
// "Request Promise Queue"). Attaching returns a new promise, so work chains;
// a rejection travels down a chain, and the last promise of a chain that
// nobody observed logs a warning when it is released.
//
// Threads: producers may settle and consumers attach from any thread. The
// promise's state is guarded by its own monitor (recursive, because a queue
// that runs tasks inline runs the handler while the monitor is held and the
// handler may call back in). Nested monitors are always taken source first,
// then chained. state() is an atomic read; value(), error() and getValue()
// copy under the monitor.
//
// Ownership: always held in a PromisePtr (make them with make()). Handlers
// waiting in a pending promise refer to it weakly, so an abandoned pending
// promise is released rather than kept alive by its own handlers.

#include "Halvik/Async/AnyPromise.h"
#include "Halvik/Async/DefaultPromiseQueue.h"
#include "Halvik/Async/Monitor.h"
#include "Halvik/Async/PromiseCallback.h"
#include "Halvik/Async/PromiseError.h"
#include "Halvik/Async/PromiseGlobalOptions.h"
#include "Halvik/Async/PromiseState.h"
#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Util/Log.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Halvik {

// The value type of a PromisePtr.
template <class P>
struct PromiseValueType;
template <class U>
struct PromiseValueType<std::shared_ptr<Promise<U>>> {
    using type = U;
};

template <class T>
class Promise : public AnyPromise, public HasMonitor, public std::enable_shared_from_this<Promise<T>> {
public:
    using ValueType = T;
    using QueuePtr = std::shared_ptr<WorkQueue>;
    struct RejectedWith {
        ErrorValue error;
    };

    Promise() : queue_(DefaultPromiseQueue()) {}
    // Fulfilled from the start.
    explicit Promise(T value) : Promise()
    {
        value_.emplace(std::move(value));
        state_.store(PromiseState::fulfilled, std::memory_order_release);
    }
    // Rejected from the start.
    explicit Promise(RejectedWith rejection) : Promise()
    {
        error_ = std::move(rejection.error);
        state_.store(PromiseState::rejected, std::memory_order_release);
    }

    static PromisePtr<T> make() { return std::make_shared<Promise<T>>(); }
    static PromisePtr<T> make(T value) { return std::make_shared<Promise<T>>(std::move(value)); }
    static PromisePtr<T> makeRejected(ErrorValue error) { return std::make_shared<Promise<T>>(RejectedWith{std::move(error)}); }

    // The release check: a rejection that no handler observed is logged.
    ~Promise() override
    {
        if (state_.load(std::memory_order_acquire) == PromiseState::rejected && !dispatched_.load() && logUnhandledFailures_.load()
            && PromiseGlobalOptions::logUnhandledFailures() && error_) {
            Log::warning("Promise was rejected, but no failure handler called before deinit. Error: " + errorDescription(error_),
                         nullptr, "deinit", __FILE__, __LINE__);
        }
    }

    Promise(const Promise&) = delete;
    Promise& operator=(const Promise&) = delete;

    // --- state and fields

    PromiseState state() const override { return state_.load(std::memory_order_acquire); }
    bool dispatched() const { return dispatched_.load(); }
    bool pending() const override { return lockedState() == PromiseState::pending; }
    bool fulfilled() const override { return lockedState() == PromiseState::fulfilled; }
    bool rejected() const override { return lockedState() == PromiseState::rejected; }

    std::optional<T> value() const
    {
        return synchronized(*this, [&] { return value_; });
    }
    std::optional<std::any> valueAsAny() const override
    {
        auto v = value();
        return v ? std::optional<std::any>(std::any(std::move(*v))) : std::nullopt;
    }
    ErrorValue error() const override
    {
        return synchronized(*this, [&] { return error_; });
    }

    QueuePtr queue() const override
    {
        return synchronized(*this, [&] { return queue_; });
    }
    void setQueue(QueuePtr queue) override
    {
        synchronized(*this, [&] { queue_ = std::move(queue); });
    }

    bool logUnhandledFailures() const { return logUnhandledFailures_.load(); }
    void setLogUnhandledFailures(bool value) { logUnhandledFailures_.store(value); }

    // The value; raises the stored error, or a PromiseError when the promise
    // has neither (still pending).
    T getValue() const
    {
        std::unique_lock<Monitor> hold(monitor());
        if (state_.load() == PromiseState::fulfilled) {
            if (!value_) {
                throw PromiseError("Fulfilled promise unexpectedly did not have a value");
            }
            return *value_;
        }
        if (error_) {
            auto error = error_;
            hold.unlock();
            std::rethrow_exception(error);
        }
        throw PromiseError("Promise did not have either a value or an error");
    }

    // --- settling

    virtual bool onlyAllowsSingleResolve() const { return true; }

    void resolve(T value)
    {
        settle(PromiseState::fulfilled, [&] { value_.emplace(std::move(value)); });
    }

    void reject(ErrorValue error)
    {
        settle(PromiseState::rejected, [&] { error_ = std::move(error); });
    }

    // --- attaching handlers (on: the queue to run on; null means this
    // promise's queue at the moment of the call)

    // The returned promise gets the handler's result, or its failure, or
    // this promise's error without the handler running.
    template <class F>
    auto thenReturn(QueuePtr on, F&& handler)
    {
        using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
        auto callback = std::make_shared<ChainedCallback<T, U>>(std::function<U(const T&)>(std::forward<F>(handler)),
                                                                resolveQueue(on));
        callNowOrAddToThens(callback);
        failed(nullptr, [chained = callback->chainedPromise()](const ErrorValue& error) { chained->reject(error); });
        return callback->chainedPromise();
    }
    template <class F>
    auto thenReturn(F&& handler)
    {
        return thenReturn(nullptr, std::forward<F>(handler));
    }
    template <class F>
    auto map(QueuePtr on, F&& handler)
    {
        return thenReturn(std::move(on), std::forward<F>(handler));
    }
    template <class F>
    auto map(F&& handler)
    {
        return thenReturn(nullptr, std::forward<F>(handler));
    }

    // The returned promise gets the same value once the handler ran.
    PromisePtr<T> then(QueuePtr on, std::function<void(const T&)> handler)
    {
        return thenReturn(std::move(on), [handler = std::move(handler)](const T& value) -> T {
            handler(value);
            return value;
        });
    }
    PromisePtr<T> then(std::function<void(const T&)> handler) { return then(nullptr, std::move(handler)); }

    // The returned promise follows the promise that the handler returns.
    template <class F>
    auto thenPromise(QueuePtr on, F&& callbackWhichReturnsPromise)
    {
        using U = typename PromiseValueType<std::decay_t<std::invoke_result_t<F&, const T&>>>::type;
        auto callback = std::make_shared<ReturnedPromiseCallback<T, U>>(
            std::function<PromisePtr<U>(const T&)>(std::forward<F>(callbackWhichReturnsPromise)), resolveQueue(on));
        callNowOrAddToThens(callback);
        failed(nullptr, [chained = callback->chainedPromise()](const ErrorValue& error) { chained->reject(error); });
        return callback->chainedPromise();
    }
    template <class F>
    auto thenPromise(F&& callbackWhichReturnsPromise)
    {
        return thenPromise(nullptr, std::forward<F>(callbackWhichReturnsPromise));
    }

    // The returned promise is rejected with the same error once the handler
    // ran, or fulfilled with this promise's value without it running. It
    // never logs an unobserved rejection itself.
    PromisePtr<T> failed(QueuePtr on, std::function<void(const ErrorValue&)> onFailure)
    {
        auto callback = std::make_shared<FailedPromiseCallback<T>>(std::move(onFailure), resolveQueue(on));
        callNowOrAddToFails(callback);
        std::weak_ptr<Promise<T>> weakSelf = this->shared_from_this();
        always(nullptr, [weakSelf, chained = callback->chainedPromise()] {
            auto self = weakSelf.lock();
            if (!self || !self->fulfilled()) {
                return;
            }
            if (auto value = self->value()) {
                chained->resolve(std::move(*value));
            }
        });
        return callback->chainedPromise();
    }
    PromisePtr<T> failed(std::function<void(const ErrorValue&)> onFailure) { return failed(nullptr, std::move(onFailure)); }

    // The returned promise settles like this one once the handler ran.
    PromisePtr<T> always(QueuePtr on, std::function<void()> handler)
    {
        auto settledLikeThis = std::make_shared<Promise<T>>();
        settledLikeThis->setLogUnhandledFailures(false);
        std::weak_ptr<Promise<T>> weakSelf = this->shared_from_this();
        auto task = [weakSelf, queue = resolveQueue(on), settledLikeThis, handler = std::move(handler)] {
            // Only run by this promise itself, so it is alive here.
            auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            queue->perform([self, settledLikeThis, handler] {
                settledLikeThis->dispatched_.store(true);
                std::exception_ptr handlerError;
                try {
                    handler();
                } catch (...) {
                    handlerError = std::current_exception();
                }
                if (self->fulfilled()) {
                    if (auto value = self->value()) {
                        settledLikeThis->resolve(std::move(*value));
                    }
                } else if (self->rejected()) {
                    if (auto error = self->error()) {
                        settledLikeThis->reject(std::move(error));
                    }
                }
                if (handlerError) {
                    std::rethrow_exception(handlerError); // for the queue's guard to log
                }
            });
        };
        std::lock_guard<Monitor> hold(monitor());
        if (state_.load() != PromiseState::pending) {
            dispatched_.store(true);
            task();
        } else {
            always_.push_back(std::move(task));
        }
        return settledLikeThis;
    }
    PromisePtr<T> always(std::function<void()> handler) { return always(nullptr, std::move(handler)); }

    void alwaysNoReturn(QueuePtr on, std::function<void()> handler) override { always(std::move(on), std::move(handler)); }
    void alwaysNoReturn(std::function<void()> handler) { always(nullptr, std::move(handler)); }

    PromisePtr<T> thenOnMain(std::function<void(const T&)> handler) { return then(WorkQueues::Main(), std::move(handler)); }
    template <class F>
    auto thenReturnOnMain(F&& handler)
    {
        return thenReturn(WorkQueues::Main(), std::forward<F>(handler));
    }
    PromisePtr<T> failedOnMain(std::function<void(const ErrorValue&)> handler)
    {
        return failed(WorkQueues::Main(), std::move(handler));
    }
    PromisePtr<T> alwaysOnMain(std::function<void()> handler) { return always(WorkQueues::Main(), std::move(handler)); }

    // Passes the value on when the predicate holds; otherwise rejects with
    // a PromiseError carrying the message ("Value did not meet condition"
    // without one).
    PromisePtr<T> filter(std::optional<std::string> failureMessage, std::function<bool(const T&)> predicate)
    {
        return thenReturn(nullptr, [message = std::move(failureMessage), predicate = std::move(predicate)](const T& value) -> T {
            if (!predicate(value)) {
                throw PromiseError(message.value_or("Value did not meet condition"));
            }
            return value;
        });
    }
    PromisePtr<T> filter(std::function<bool(const T&)> predicate) { return filter(std::nullopt, std::move(predicate)); }

    PromisePtr<T> ignoreUnhandledFailures()
    {
        setLogUnhandledFailures(false);
        return this->shared_from_this();
    }

    // --- steps of settling and registering, under the monitor

    void callNowOrAddToThens(std::shared_ptr<PromiseCallback<T>> callback)
    {
        std::lock_guard<Monitor> hold(monitor());
        if (state_.load() != PromiseState::fulfilled) {
            thens_.push_back(std::move(callback));
            return;
        }
        if (!value_) {
            Log::warning("Promise value was nil after the promise was fulfilled");
            return;
        }
        dispatched_.store(true);
        callback->call(*value_);
    }

    void callNowOrAddToFails(std::shared_ptr<PromiseCallback<ErrorValue>> callback)
    {
        std::lock_guard<Monitor> hold(monitor());
        if (state_.load() != PromiseState::rejected) {
            fails_.push_back(std::move(callback));
            return;
        }
        dispatched_.store(true);
        callback->call(error_ ? error_ : UndefinedError());
    }

private:
    struct Handlers {
        std::vector<std::shared_ptr<PromiseCallback<T>>> thens;
        std::vector<std::shared_ptr<PromiseCallback<ErrorValue>>> fails;
        std::vector<std::function<void()>> always;
    };

    PromiseState lockedState() const
    {
        return synchronized(*this, [&] { return state_.load(); });
    }

    QueuePtr resolveQueue(const QueuePtr& on) const { return on ? on : queue(); }

    template <class Store>
    void settle(PromiseState newState, Store&& store)
    {
        // Keeps this promise alive until the monitor is left, even when the
        // last other reference goes away inside a handler.
        auto self = this->weak_from_this().lock();
        Handlers released; // destroyed after the monitor is left
        std::lock_guard<Monitor> hold(monitor());
        if (onlyAllowsSingleResolve() && state_.load() != PromiseState::pending) {
            if (newState == PromiseState::fulfilled) {
                Log::warning("Promise resolved after it was already settled", nullptr, "resolve()", __FILE__, __LINE__);
            } else {
                Log::warning("Promise rejected after it was already settled", nullptr, "reject()", __FILE__, __LINE__);
            }
            return;
        }
        store();
        state_.store(newState, std::memory_order_release);
        if (newState == PromiseState::fulfilled) {
            const auto count = thens_.size();
            for (std::size_t i = 0; i < count; ++i) {
                // A multi-resolving promise may be rejected by a handler run inline.
                if (state_.load() == PromiseState::rejected) {
                    break;
                }
                dispatched_.store(true);
                auto callback = thens_[i];
                callback->call(*value_);
            }
        } else {
            const auto count = fails_.size();
            const ErrorValue error = error_;
            for (std::size_t i = 0; i < count; ++i) {
                dispatched_.store(true);
                auto callback = fails_[i];
                callback->call(error ? error : UndefinedError());
            }
        }
        runFinallies();
        if (onlyAllowsSingleResolve()) {
            clearHandlers(released);
        }
    }

    void runFinallies()
    {
        const auto count = always_.size();
        for (std::size_t i = 0; i < count; ++i) {
            dispatched_.store(true);
            auto task = always_[i];
            task();
        }
    }

    void clearHandlers(Handlers& into)
    {
        into.thens.swap(thens_);
        into.fails.swap(fails_);
        into.always.swap(always_);
    }

    template <class>
    friend class Promise;

    std::atomic<PromiseState> state_{PromiseState::pending};
    std::atomic<bool> dispatched_{false};
    std::optional<T> value_;
    ErrorValue error_;
    std::vector<std::shared_ptr<PromiseCallback<T>>> thens_;
    std::vector<std::shared_ptr<PromiseCallback<ErrorValue>>> fails_;
    std::vector<std::function<void()>> always_;
    QueuePtr queue_;
    std::atomic<bool> logUnhandledFailures_{true};
};

} // namespace Halvik
