#include "Ostrum/EventBusImpl2.h"

#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Task/WorkQueue.h"

EventBusImpl2::EventBusImpl2() = default;

EventBusImpl2::~EventBusImpl2() = default;

void EventBusImpl2::raise(const EventPtr& event, DispatchType type)
{
    if (!event) {
        return;
    }
    raise(event, getEventId(event), type);
}

void EventBusImpl2::raise(const EventPtr& event, EventId id, DispatchType type)
{
    if (!event) {
        return;
    }
    deliver(event, id, type);
    if (const auto objectHash = event->getObjectHash()) {
        deliver(event, getCombinedEventId(id, *objectHash), type);
    }
}

void EventBusImpl2::deliver(const EventPtr& event, EventId id, DispatchType type)
{
    for (const HandlerId handlerId : index_.getValues(id)) {
        if (type == DispatchType::Now) {
            doDispatch(event, id, handlerId);
        } else {
            WorkQueue::sharedInstance().perform([this, event, id, handlerId] { doDispatch(event, id, handlerId); },
                                                type);
        }
    }
}

void EventBusImpl2::subscribe(const EventHandler& handler, HandlerId handlerId, EventId eventId)
{
    try {
        handlers_.put(handlerId, handler);
        index_.addIfAbsent(eventId, handlerId);
    } catch (...) {
        ZYR_LOG_EXCEPTION("EventBus", "Unexpected exception subscribing for event");
    }
}

void EventBusImpl2::subscribe(const EventHandler& handler, HandlerId handlerId, const std::type_info& eventClass)
{
    subscribe(handler, handlerId, getEventId(eventClass));
}

void EventBusImpl2::subscribe(const EventHandler& handler, HandlerId handlerId, EventId eventId,
                              const HasHashCode& object)
{
    subscribe(handler, handlerId, getCombinedEventId(eventId, object.getHashCode()));
}

void EventBusImpl2::subscribe(const EventHandler& handler, HandlerId handlerId, const std::type_info& eventClass,
                              const HasHashCode& object)
{
    subscribe(handler, handlerId, getCombinedEventId(getEventId(eventClass), object.getHashCode()));
}

void EventBusImpl2::subscribe(const EventHandler& handler, HandlerId handlerId, EventId eventId,
                              std::uint64_t objectHash)
{
    subscribe(handler, handlerId, getCombinedEventId(eventId, objectHash));
}

void EventBusImpl2::unsubscribe(HandlerId handlerId)
{
    try {
        handlers_.remove(handlerId);
        index_.removeValue(handlerId);
    } catch (...) {
        ZYR_LOG_EXCEPTION("EventBus", fmt::format("Unexpected exception unsubscribe for handlerId={0}", handlerId));
    }
}

void EventBusImpl2::doDispatch(const EventPtr& event, EventId, HandlerId handlerId)
{
    if (!event) {
        return;
    }
    try {
        const boost::optional<EventHandler> handler = handlers_.getOptional(handlerId);
        if (!handler) {
            ZYR_DEBUG("EventBus",
                      "EventBusImpl2::doDispatch - Couldn't find handler for handlerId={0} when we were expecting to",
                      handlerId);
            return;
        }
        (*handler)(event);
    } catch (...) {
        ZYR_LOG_EXCEPTION("EventBus", "Unexpected exception raising event, " + getEventTypeName(event));
    }
}

void EventBusImpl2::associateHandlerIdToEventId(HandlerId handlerId, EventId eventId)
{
    index_.addIfAbsent(eventId, handlerId);
}
