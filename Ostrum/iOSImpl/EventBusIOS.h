#pragma once
// EventBusIOS: the process's bus. Besides the function subscribers of
// EventBusImpl2 it carries target subscribers: an object (the target) with a
// member function of it (the selector) per event id, called with the event.
// A target is held strongly (kept alive until it is unsubscribed) or weakly
// (deliveries after its release are dropped without a message), and may ask
// for delivery on the main thread: a delivery raised on another thread is
// then posted to the main run loop, holding the target strongly until the
// call, and the raise does not wait for it.
//
// A target has one wrapper and one handler id, its address, whatever the
// number of event ids it subscribes to; the flags of its first subscription
// stay. Its handler id is entered in the base's index but never in the
// base's handler table, so one raise reaches both kinds of subscribers.
// Exceptions from a selector are logged on "EventBusIOS".
//
// Raises and deliveries may come from any thread. Targets subscribe and
// unsubscribe on the main thread: the look-up, replace and store sequence of
// subscribe is not atomic as a whole. A target is identified by the address
// of the pointer it is given with; pass the same pointer type to subscribe
// and unsubscribe.

#include "Ostrum/ConcurrentHashMap.h"
#include "Ostrum/EventBusImpl2.h"
#include "Ostrum/iOSImpl/HandlerWrapper.h"

#include <boost/pointer_cast.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <type_traits>
#include <typeinfo>

class EventBusIOS : public EventBusImpl2 {
public:
    EventBusIOS();
    ~EventBusIOS() override;

    static EventBusIOS& sharedInstance();

    using EventBusImpl2::subscribe;
    using EventBusImpl2::unsubscribe;

    // The selector is a member function of the target's class (or a base)
    // taking the event as boost::shared_ptr<E>, by value or constant
    // reference, E being Event or the event class subscribed for.
    template <class T, class Method>
    void subscribe(EventId eventId, const boost::shared_ptr<T>& target, Method selector, bool weak,
                   bool mainThread)
    {
        subscribeTarget(eventId, target, makeSelector<T>(selector), weak, mainThread);
    }

    template <class T, class Method>
    void subscribe(const std::type_info& eventClass, const boost::shared_ptr<T>& target, Method selector,
                   bool weak, bool mainThread)
    {
        subscribe(getEventId(eventClass), target, selector, weak, mainThread);
    }

    // Events of the class about one object (for a node, its NodeID's hash).
    template <class T, class Method>
    void subscribeToEventsAboutObject(const std::type_info& eventClass, std::uint64_t objectHash,
                                      const boost::shared_ptr<T>& target, Method selector, bool weak,
                                      bool mainThread)
    {
        subscribe(getCombinedEventId(getEventId(eventClass), objectHash), target, selector, weak, mainThread);
    }

    // Ends every subscription of the target.
    template <class T>
    void unsubscribe(const T* target)
    {
        unsubscribeTarget(handlerIdOf(target));
    }

    template <class T>
    void unsubscribe(const boost::shared_ptr<T>& target)
    {
        unsubscribe(target.get());
    }

    void doDispatch(const EventPtr& event, EventId id, HandlerId handlerId) override;

    // A target's handler id: its address.
    static HandlerId handlerIdOf(const void* target)
    {
        return static_cast<HandlerId>(reinterpret_cast<std::uintptr_t>(target));
    }

private:
    template <class M>
    struct SelectorTraits;
    template <class C, class P>
    struct SelectorTraits<void (C::*)(P)> {
        using Class = C;
        using EventType = typename std::decay_t<P>::element_type;
    };
    template <class C, class P>
    struct SelectorTraits<void (C::*)(P) noexcept> : SelectorTraits<void (C::*)(P)> {
    };

    template <class T, class Method>
    static HandlerWrapper::Selector makeSelector(Method selector)
    {
        using Traits = SelectorTraits<Method>;
        using E = typename Traits::EventType;
        static_assert(std::is_base_of_v<typename Traits::Class, T>, "the selector must be a member of the target");
        static_assert(std::is_base_of_v<Event, E>, "the selector must take a shared pointer to an event");
        return [selector](const boost::shared_ptr<void>& target, const EventPtr& event) {
            const boost::shared_ptr<E> typed = boost::dynamic_pointer_cast<E>(event);
            if (typed) {
                (static_cast<T*>(target.get())->*selector)(typed);
            }
        };
    }

    template <class T>
    void subscribeTarget(EventId eventId, const boost::shared_ptr<T>& target, const HandlerWrapper::Selector& selector,
                         bool weak, bool mainThread)
    {
        // The void pointer keeps the address of the T subobject, as handlerIdOf does.
        subscribeWrapper(eventId, boost::shared_ptr<void>(target), handlerIdOf(target.get()), selector, weak,
                         mainThread);
    }

    void subscribeWrapper(EventId eventId, const boost::shared_ptr<void>& target, HandlerId handlerId,
                          const HandlerWrapper::Selector& selector, bool weak, bool mainThread);
    void unsubscribeTarget(HandlerId handlerId);

    Zyr::ConcurrentHashMap<HandlerId, boost::shared_ptr<HandlerWrapper>> wrappers_;
};
