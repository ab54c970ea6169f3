/*
 * Links a dispatcher to the core without knowing its event class. A wrapper constructor is found
 * by event name and registered inside a callback, whose id goes to the core; each event then
 * arrives as a handle, is wrapped and passed on. Subscriptions about single objects are kept
 * beside this, in a dictionary from hash to collection.
 */
#include "Pontrel/application/KeldarEventBusDispatcher.h"

#include "Pontrel/generated/Wrappers/Slots.h"
#include "Pontrel/helpers/CallbackManager.h"
#include "Pontrel/helpers/WrapperFactory.h"

#include "Halvik/Util/Log.h"

namespace Pontrel {

// Only stores the values. Subscribing waits for make(), because the callback must hold a shared
// pointer to the finished dispatcher.
KeldarEventBusDispatcherBase::KeldarEventBusDispatcherBase(std::int64_t eventId, std::type_index eventType,
                                                           std::string eventName)
    : eventId(eventId), eventType(eventType), eventName(std::move(eventName))
{
}

KeldarEventBusDispatcherBase::~KeldarEventBusDispatcherBase() = default;

void KeldarEventBusDispatcherBase::addAboutHash(std::int64_t hash,
                                                std::shared_ptr<Halvik::SubscriptionBase> subscription)
{
    // The first subscription for a hash creates its collection and later ones join it. The closure
    // moves the subscription out, so it must run only once per call.
    hashSubscriptions.getAndUpdate(hash, [&](std::optional<std::shared_ptr<HashCollection>> current) {
        std::shared_ptr<HashCollection> collection = current ? *current : std::make_shared<HashCollection>();
        collection->append(std::move(subscription));
        return std::optional<std::shared_ptr<HashCollection>>(collection);
    });
}

void KeldarEventBusDispatcherBase::removeAboutHash(std::int64_t hash,
                                                   const std::shared_ptr<Halvik::SubscriptionBase>& subscription)
{
    hashSubscriptions.getAndUpdate(hash, [&](std::optional<std::shared_ptr<HashCollection>> current) {
        if (current) {
            (*current)->remove(subscription);
            if ((*current)->isEmpty()) {
                // Returning an empty optional drops the key. With two subscriptions under hash 7,
                // removing one keeps the entry and removing the second ends it; an unknown hash
                // changes nothing.
                current.reset();
            }
        }
        return current;
    });
}

std::vector<std::shared_ptr<Halvik::SubscriptionBase>> KeldarEventBusDispatcherBase::aboutHash(std::int64_t hash) const
{
    const std::optional<std::shared_ptr<HashCollection>> collection = hashSubscriptions[hash];
    // A copy lets the caller walk the subscriptions while other threads add or remove some.
    return collection ? (*collection)->copyArray() : std::vector<std::shared_ptr<Halvik::SubscriptionBase>>();
}

void KeldarEventBusDispatcherBase::subscribeInCore(std::function<void(std::shared_ptr<BasePtrWrapper>)> deliver)
{
    WrapperInfo::Constructor constructor = WrapperFactory::instance().getConstructor(eventName);
    if (!constructor) {
        Halvik::Log::error("EventBus could not get constructor for event " + eventName);
        return;
    }
    // Never released: the core keeps the subscription for the life of the
    // process, and the callable keeps the dispatcher.
    const std::int64_t id = CallbackManager::instance().registerPtrCallback(
        [constructor = std::move(constructor), deliver = std::move(deliver)](Handle event) {
            deliver(constructor(event));
        });
    callbackId = id;
    // Comes after the registration and the stored id, since the core may deliver an event as soon
    // as it is subscribed.
    slots().EventBus_subscribeWithCallbackId(eventId, id);
}

void KeldarEventBusDispatcherBase::raiseInCore(Handle event)
{
    slots().EventBus_raiseEvent(event);
}

// Reached for a null wrapper as well as for one of another class, since the cast in deliver()
// fails alike for both.
void KeldarEventBusDispatcherBase::logNotCreated() const
{
    Halvik::Log::error("Could not create " + eventName + " as constructor returned nil");
}

} // namespace Pontrel
