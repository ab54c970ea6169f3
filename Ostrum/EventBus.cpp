/*
 * Supplies the parts of the bus that need no subscriber table: deriving ids from event classes and
 * objects, and static shortcuts that pass raises and bridge subscriptions on to the shared bus.
 */
#include "Ostrum/EventBus.h"

#include "Ostrum/Debug/Debug.h"

#include <boost/make_shared.hpp>

EventBus::~EventBus() = default;

EventId EventBus::getEventId(const std::type_info& eventClass)
{
    return static_cast<EventId>(Zyr::hash_fnv1a(eventClass.name()));
}

EventId EventBus::getEventId(const EventPtr& event)
{
    // Event has virtual methods, so typeid of the dereferenced pointer gives the dynamic class; an
    // event raised through a base pointer still gets the id of its own class.
    return event ? getEventId(typeid(*event)) : 0;
}

EventId EventBus::getCombinedEventId(EventId eventId, std::uint64_t objectHash)
{
    return static_cast<EventId>(Zyr::hash(static_cast<std::uint64_t>(eventId), objectHash));
}

EventId EventBus::getCombinedEventId(const EventPtr& event)
{
    const EventId classId = getEventId(event);
    const auto objectHash = event->getObjectHash();
    return objectHash ? getCombinedEventId(classId, *objectHash) : classId;
}

std::string EventBus::getEventTypeName(const EventPtr& event)
{
    return event ? event->getTypeName() : "nullptr";
}

void EventBus::raiseEvent(const EventPtr& event)
{
    sharedInstance().raise(event, DispatchType::WorkerThread);
}

void EventBus::subscribeWithCallbackId(EventId eventId, CallbackId callbackId)
{
    sharedInstance().subscribe(EventHandler(CallbackHelper::getStdFunc<Event>(callbackId)), callbackId, eventId);
}
