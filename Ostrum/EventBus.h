#pragma once
// EventBus: the application-wide notifications of the core. A subscriber
// stores a callable under a handler id for an event id; raising an event
// delivers it to every handler id of its class id and, when the event is
// about an object, then to those of the combined id (class id and object
// hash). Each delivery runs where the dispatch type says: at once on the
// raising thread (DispatchType::Now) or as its own task on the work queue.
//
// One bus serves the process (sharedInstance(), an EventBusIOS). Any thread
// may raise, subscribe and unsubscribe; no lock of the bus is held while a
// handler runs, so handlers may raise, subscribe and unsubscribe themselves.
//
// The id of an event class is the FNV-1a hash of its mangled name, so it is
// the same in every library of the process (and from run to run). Two
// classes with equal mangled names share an id: classes of anonymous
// namespaces in different files with one name are not told apart.

#include "Ostrum/Event.h"
#include "Ostrum/HashCode.h"
#include "Ostrum/Task/CallbackHelper.h"
#include "Ostrum/Task/DispatchType.h"
#include "Ostrum/WeakEventFunctor.h"

#include <cstdint>
#include <string>
#include <typeinfo>

class EventBus {
public:
    virtual ~EventBus();

    // Nothing happens for an empty event.
    virtual void raise(const EventPtr& event, DispatchType type) = 0;
    // To the given id, then to the combined id of that id and the event's
    // object hash when it has one.
    virtual void raise(const EventPtr& event, EventId id, DispatchType type) = 0;

    // Stores the handler under the handler id, replacing the callable an
    // earlier subscription of that handler id stored (for all of its ids).
    virtual void subscribe(const EventHandler& handler, HandlerId handlerId, EventId eventId) = 0;
    virtual void subscribe(const EventHandler& handler, HandlerId handlerId, const std::type_info& eventClass) = 0;
    // Events of the id about the object (its getHashCode()).
    virtual void subscribe(const EventHandler& handler, HandlerId handlerId, EventId eventId,
                           const HasHashCode& object) = 0;
    virtual void subscribe(const EventHandler& handler, HandlerId handlerId, const std::type_info& eventClass,
                           const HasHashCode& object) = 0;
    virtual void subscribe(const EventHandler& handler, HandlerId handlerId, EventId eventId,
                           std::uint64_t objectHash) = 0;
    // Removes the handler id from every event id; unknown ids are ignored.
    virtual void unsubscribe(HandlerId handlerId) = 0;

    // Made by the first call, which has to come before concurrent use; never
    // destroyed.
    static EventBus& sharedInstance();

    static EventId getEventId(const std::type_info& eventClass);
    // That of the event's dynamic class; 0 for an empty pointer.
    static EventId getEventId(const EventPtr& event);
    static EventId getCombinedEventId(EventId eventId, std::uint64_t objectHash);
    // The combined id when the event has an object hash, else its class id.
    // The event must not be empty.
    static EventId getCombinedEventId(const EventPtr& event);
    // The demangled class name, or "nullptr".
    static std::string getEventTypeName(const EventPtr& event);

    // Raises on the shared bus for the worker pool (the C interface's raise).
    static void raiseEvent(const EventPtr& event);
    // Subscribes the bridge's callback id, as its handler id, to the event id
    // on the shared bus; each event reaches the bridge boxed.
    static void subscribeWithCallbackId(EventId eventId, CallbackId callbackId);

    // Subscribes a handler that holds the object weakly to the events of the
    // class about `about`, on the shared bus. The object must already be
    // owned by a shared pointer (else boost::bad_weak_ptr is thrown and
    // nothing is subscribed). Events arriving after the object died are
    // dropped; the subscription stays until its handler id is unsubscribed.
    template <class T>
    static void subscribeWeak(T* object, typename WeakEventFunctor<T>::MemberHandler handler, HandlerId handlerId,
                              const std::type_info& eventClass, const HasHashCode& about)
    {
        const WeakEventFunctor<T> functor(object, std::move(handler));
        sharedInstance().subscribe(EventHandler(functor), handlerId, eventClass, about);
    }
    // The same for every event of the class.
    template <class T>
    static void subscribeWeak(T* object, typename WeakEventFunctor<T>::MemberHandler handler, HandlerId handlerId,
                              const std::type_info& eventClass)
    {
        const WeakEventFunctor<T> functor(object, std::move(handler));
        sharedInstance().subscribe(EventHandler(functor), handlerId, eventClass);
    }
};
