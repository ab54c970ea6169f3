#pragma once
// EventBusImpl2: the bus of function subscribers. An index maps each event id
// to the set of handler ids subscribed to it (and back); a table maps each
// handler id to its callable. A raise copies the set of the id under the
// index's shared lock and then delivers to each handler id; doDispatch copies
// the callable under the table's shared lock and calls it with no lock held.
// So a subscriber added during a raise does not get that event, and one
// removed after the copy is skipped (with a DEBUG line on "EventBus").
//
// subscribe stores the callable before it enters the index and unsubscribe
// removes it first, so the two stay consistent under concurrent use. Handler
// exceptions are logged on "EventBus" and reach neither the raiser nor the
// other handlers. With a queued dispatch type each handler gets its own task
// on WorkQueue::sharedInstance(), which holds the bus by reference: the bus
// must outlive its queued deliveries (the shared bus is never destroyed).

#include "Ostrum/ConcurrentHashMap.h"
#include "Ostrum/ConcurrentMultiMap2.h"
#include "Ostrum/EventBus.h"

class EventBusImpl2 : public EventBus {
public:
    EventBusImpl2();
    ~EventBusImpl2() override;
    EventBusImpl2(const EventBusImpl2&) = delete;
    EventBusImpl2& operator=(const EventBusImpl2&) = delete;

    void raise(const EventPtr& event, DispatchType type) override;
    void raise(const EventPtr& event, EventId id, DispatchType type) override;
    void subscribe(const EventHandler& handler, HandlerId handlerId, EventId eventId) override;
    void subscribe(const EventHandler& handler, HandlerId handlerId, const std::type_info& eventClass) override;
    void subscribe(const EventHandler& handler, HandlerId handlerId, EventId eventId,
                   const HasHashCode& object) override;
    void subscribe(const EventHandler& handler, HandlerId handlerId, const std::type_info& eventClass,
                   const HasHashCode& object) override;
    void subscribe(const EventHandler& handler, HandlerId handlerId, EventId eventId,
                   std::uint64_t objectHash) override;
    void unsubscribe(HandlerId handlerId) override;

    // Delivers one event to one handler id.
    virtual void doDispatch(const EventPtr& event, EventId id, HandlerId handlerId);

    // Enters the handler id in the index only, for subscribers whose
    // callables live elsewhere (the target subscribers of EventBusIOS).
    void associateHandlerIdToEventId(HandlerId handlerId, EventId eventId);

private:
    void deliver(const EventPtr& event, EventId id, DispatchType type);

    Zyr::ConcurrentMultiMap2<std::int64_t, std::int64_t> index_;
    Zyr::ConcurrentHashMap<HandlerId, EventHandler> handlers_;
};
