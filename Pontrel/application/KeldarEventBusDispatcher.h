#pragma once
// KeldarEventBusDispatcher<E>: the bridge's dispatcher of one core event
// class. Making one subscribes it in the core under a callback id whose
// callable keeps the dispatcher alive for the life of the process; each event
// the core delivers is wrapped as E and handed to the plain subscribers first,
// then to those about the event's object (its Event_getHashCode), one task
// each in subscription order, all on the dispatcher's queue (by default the
// shared "BridgeEventBusDispatcher" queue of 4 threads, so the subscribers of
// one event may run at once and in any order). The wrapper, and so the core's
// handle, lives until the last of those tasks has run.
//
// dispatch() raises the event in the core, so local subscribers hear it only
// when the core delivers it back, together with the core's own subscribers.
// A dispatcher made for a name the factory has no wrapper for logs that once
// and never hears an event.
//
// Any thread may call every operation. The plain list is guarded by the base
// dispatcher's monitor; each hash's collection changes only inside one
// getAndUpdate of hashSubscriptions, so a subscription added while an event
// is delivered is in that delivery's snapshot or not, and is never lost.

#include "Pontrel/application/EventBusStatics.h"
#include "Pontrel/helpers/BasePtrWrapper.h"

#include "Halvik/Async/EventDispatcher.h"
#include "Halvik/Util/SynchronizedCollection.h"
#include "Halvik/Util/SynchronizedDictionary.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace Pontrel {

// The untyped half of every dispatcher, compiled once in its own unit: the
// subscriptions about one object, the core subscription and the raise.
class KeldarEventBusDispatcherBase {
public:
    using HashCollection = Halvik::SynchronizedCollection<Halvik::SubscriptionBase>;

    KeldarEventBusDispatcherBase(const KeldarEventBusDispatcherBase&) = delete;
    KeldarEventBusDispatcherBase& operator=(const KeldarEventBusDispatcherBase&) = delete;

    // Set once, while the dispatcher is made; empty without a constructor.
    std::optional<std::int64_t> callbackId;
    Halvik::SynchronizedDictionary<std::int64_t, std::shared_ptr<HashCollection>> hashSubscriptions;
    const std::int64_t eventId;
    const std::type_index eventType;
    const std::string eventName;

protected:
    KeldarEventBusDispatcherBase(std::int64_t eventId, std::type_index eventType, std::string eventName);
    ~KeldarEventBusDispatcherBase();

    void addAboutHash(std::int64_t hash, std::shared_ptr<Halvik::SubscriptionBase> subscription);
    // Drops the hash's entry when its collection is left empty.
    void removeAboutHash(std::int64_t hash, const std::shared_ptr<Halvik::SubscriptionBase>& subscription);
    std::vector<std::shared_ptr<Halvik::SubscriptionBase>> aboutHash(std::int64_t hash) const;

    // The factory's constructor of eventName, a callback registration that
    // hands each delivered wrapper to `deliver`, and the core subscription
    // under its id. Without a constructor it logs the error and subscribes
    // nothing.
    void subscribeInCore(std::function<void(std::shared_ptr<BasePtrWrapper>)> deliver);
    static void raiseInCore(Handle event);
    void logNotCreated() const;
};

template <class E>
class KeldarEventBusDispatcher : public Halvik::EventDispatcher<std::shared_ptr<E>>,
                                 public KeldarEventBusDispatcherBase {
public:
    using EventPtr = std::shared_ptr<E>;
    using Base = Halvik::EventDispatcher<EventPtr>;
    using Handler = typename Base::Handler;
    using SubscriptionType = Halvik::Subscription<EventPtr>;
    using SubscriptionPtr = std::shared_ptr<SubscriptionType>;

    // No queue selects EventBusStatics::workQueue().
    static std::shared_ptr<KeldarEventBusDispatcher> make(std::int64_t eventId, std::string eventName,
                                                          std::shared_ptr<Halvik::WorkQueue> workQueue = nullptr)
    {
        std::shared_ptr<KeldarEventBusDispatcher> dispatcher(
            new KeldarEventBusDispatcher(eventId, std::move(eventName), std::move(workQueue)));
        dispatcher->subscribeInCore(
            [dispatcher](std::shared_ptr<BasePtrWrapper> wrapper) { dispatcher->deliver(std::move(wrapper)); });
        return dispatcher;
    }

    // Only events whose getHashCode() is the hash; the subscription's
    // identifier stays empty (SubscriptionsEx sets it, so that unsubscribe
    // finds the subscription).
    SubscriptionPtr subscribeAboutHash(std::int64_t hash, Handler handler)
    {
        auto subscription = std::make_shared<SubscriptionType>(
            std::move(handler), Halvik::WeakRef<Base>(std::weak_ptr<Base>(this->weak_from_this())));
        addAboutHash(hash, subscription);
        return subscription;
    }

    SubscriptionPtr subscribeAboutHashOnMain(std::int64_t hash, Handler handler)
    {
        return subscribeAboutHash(hash, Base::wrapInRunOnMain(std::move(handler)));
    }

    // Without an identifier: the plain list. Otherwise that hash's
    // collection, whose entry goes when it is left empty.
    void unsubscribe(const SubscriptionPtr& subscription) override
    {
        if (const std::optional<std::int64_t> hash = subscription->identifier()) {
            removeAboutHash(*hash, subscription);
        } else {
            Base::unsubscribe(subscription);
        }
    }

    void dispatch(const EventPtr& event) override
    {
        if (event) {
            raiseInCore(event->ptr);
        }
    }

    // Local delivery, as a delivery from the core runs it.
    void superDispatch(const EventPtr& event)
    {
        Base::dispatch(event);
        for (const std::shared_ptr<Halvik::SubscriptionBase>& about : aboutHash(event->getHashCode())) {
            this->workQueue()->perform([subscription = std::static_pointer_cast<SubscriptionType>(about), event] {
                if (auto handler = subscription->handler()) {
                    handler(event);
                }
            });
        }
    }

private:
    KeldarEventBusDispatcher(std::int64_t eventId, std::string eventName, std::shared_ptr<Halvik::WorkQueue> workQueue)
        : Base(workQueue ? std::move(workQueue) : EventBusStatics::workQueue())
        , KeldarEventBusDispatcherBase(eventId, typeid(E), std::move(eventName))
    {
    }

    void deliver(std::shared_ptr<BasePtrWrapper> wrapper)
    {
        // A wrapper of another class is released here, which frees the handle.
        if (auto event = std::dynamic_pointer_cast<E>(std::move(wrapper))) {
            superDispatch(event);
        } else {
            logNotCreated();
        }
    }
};

} // namespace Pontrel
