#pragma once
// WeakEventFunctor<T>: an event handler that holds its object only weakly.
// Each call locks the reference: while the object lives, the member handler
// runs with it (kept alive for the call); once it is gone, the call does
// nothing. So a subscription never keeps its subscriber alive, and the bus
// may outlive it. The handler runs on whatever thread delivers the event.

#include "Ostrum/Event.h"

#include <boost/pointer_cast.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <functional>
#include <utility>

template <class T>
class WeakEventFunctor {
public:
    // Typically a member function taking the event: &T::onEvent.
    using MemberHandler = std::function<void(const boost::shared_ptr<T>&, const EventPtr&)>;

    // The object must be owned by a shared pointer already (it derives from
    // boost::enable_shared_from_this); otherwise boost::bad_weak_ptr.
    WeakEventFunctor(T* object, MemberHandler handler)
        : object_(boost::static_pointer_cast<T>(object->shared_from_this()))
        , handler_(std::move(handler))
    {
    }

    void operator()(const EventPtr& event) const
    {
        if (const boost::shared_ptr<T> object = object_.lock()) {
            handler_(object, event);
        }
    }

private:
    boost::weak_ptr<T> object_;
    MemberHandler handler_;
};
