#pragma once
// HandlerWrapper: one target subscriber of EventBusIOS. It holds the target
// strongly or weakly, whether deliveries go to the main thread, and the
// selector (the bound member function) to call for each event id. The flags
// are fixed by the first subscription; selectors may be added or replaced
// later. Selectors are read and stored under the map's own lock, so any
// thread may deliver while the main thread subscribes.

#include "Ostrum/ConcurrentHashMap.h"
#include "Ostrum/Event.h"

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <functional>

class HandlerWrapper {
public:
    // Calls the bound member function of the target with the event; does
    // nothing when the event is not of the class the member function takes.
    using Selector = std::function<void(const boost::shared_ptr<void>& target, const EventPtr& event)>;

    HandlerWrapper(const boost::shared_ptr<void>& target, bool weak, bool mainThread);
    HandlerWrapper(const HandlerWrapper&) = delete;
    HandlerWrapper& operator=(const HandlerWrapper&) = delete;

    // The strong target, or the weak one while it lives; empty once a weak
    // target has been released.
    boost::shared_ptr<void> getTarget() const;
    bool deliversOnMainThread() const { return mainThread_; }

    void setSelector(EventId eventId, const Selector& selector);
    boost::optional<Selector> getSelector(EventId eventId) const;

private:
    Zyr::ConcurrentHashMap<EventId, Selector> selectors_;
    const bool mainThread_;
    const boost::shared_ptr<void> strongTarget_;
    const boost::weak_ptr<void> weakTarget_;
};
