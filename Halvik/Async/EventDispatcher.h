#pragma once
// EventDispatcher<T>: one typed publish-and-subscribe channel. dispatch()
// posts one task per subscriber, in subscription order, to the dispatcher's
// work queue (by default the shared "Event Queue" of 4 threads, so handlers
// of one dispatch may run at once and finish in any order). The list of
// subscribers is copied under the dispatcher's monitor and no lock is held
// while tasks are posted or handlers run: a handler may subscribe,
// unsubscribe or dispatch again, and a subscription removed after a dispatch
// copied the list still receives that dispatch.
//
// Dispatchers live in a std::shared_ptr (subscriptions refer to them
// weakly); a derived dispatcher may override the virtual operations.
// Every operation may be called from any thread.

#include "Halvik/Async/Monitor.h"
#include "Halvik/Async/Subscription.h"
#include "Halvik/Async/WorkQueue.h"
#include "Halvik/Async/WorkQueues.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace Halvik {

// The process-wide "Event Queue" (4 threads), made on first use.
const std::shared_ptr<WorkQueue>& defaultEventQueue();

template <class T>
class EventDispatcher : public std::enable_shared_from_this<EventDispatcher<T>>, public HasMonitor {
public:
    using Handler = typename Subscription<T>::Handler;

    EventDispatcher() : workQueue_(defaultEventQueue()) {}
    explicit EventDispatcher(std::shared_ptr<WorkQueue> workQueue) : workQueue_(std::move(workQueue)) {}
    virtual ~EventDispatcher() = default;

    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    const std::shared_ptr<WorkQueue>& workQueue() const { return workQueue_; }

    // The list holds the subscription (and its handler) until it is unsubscribed.
    virtual std::shared_ptr<Subscription<T>> subscribe(Handler handler)
    {
        auto subscription = std::make_shared<Subscription<T>>(
            std::move(handler), WeakRef<EventDispatcher<T>>(this->weak_from_this()));
        synchronized(*this, [&] { subscriptions_.push_back(subscription); });
        return subscription;
    }

    // The handler runs on the main queue, whatever queue this dispatcher uses.
    virtual std::shared_ptr<Subscription<T>> subscribeOnMain(Handler handler)
    {
        return subscribe(wrapInRunOnMain(std::move(handler)));
    }

    // A handler that posts the call of the given one to WorkQueues::Main().
    static Handler wrapInRunOnMain(Handler handler)
    {
        return [handler = std::move(handler)](const T& value) {
            WorkQueues::Main()->perform([handler, value] { handler(value); });
        };
    }

    // Removes the first entry that is this very subscription, if any.
    virtual void unsubscribe(const std::shared_ptr<Subscription<T>>& subscription)
    {
        std::shared_ptr<Subscription<T>> removed; // released outside the lock
        synchronized(*this, [&] {
            auto found = std::find(subscriptions_.begin(), subscriptions_.end(), subscription);
            if (found != subscriptions_.end()) {
                removed = std::move(*found);
                subscriptions_.erase(found);
            }
        });
    }

    virtual void dispatch(const T& value)
    {
        auto subscriptions = synchronized(*this, [&] { return subscriptions_; });
        for (auto& subscription : subscriptions) {
            workQueue_->perform([subscription, value] {
                if (auto handler = subscription->handler()) {
                    handler(value);
                }
            });
        }
    }

    std::int64_t subscriberCount() const
    {
        return synchronized(*this, [&] { return static_cast<std::int64_t>(subscriptions_.size()); });
    }

private:
    std::vector<std::shared_ptr<Subscription<T>>> subscriptions_;
    const std::shared_ptr<WorkQueue> workQueue_;
};

} // namespace Halvik
