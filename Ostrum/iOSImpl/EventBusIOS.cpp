#include "Ostrum/iOSImpl/EventBusIOS.h"

#include "Halvik/Async/MainRunLoop.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Singleton.h"

#include <boost/make_shared.hpp>

EventBus& EventBus::sharedInstance()
{
    return Zyr::singletonInstance<EventBus, EventBusIOS>();
}

EventBusIOS& EventBusIOS::sharedInstance()
{
    return static_cast<EventBusIOS&>(EventBus::sharedInstance());
}

EventBusIOS::EventBusIOS() = default;

EventBusIOS::~EventBusIOS() = default;

void EventBusIOS::subscribeWrapper(EventId eventId, const boost::shared_ptr<void>& target, HandlerId handlerId,
                                   const HandlerWrapper::Selector& selector, bool weak, bool mainThread)
{
    boost::shared_ptr<HandlerWrapper> wrapper = wrappers_.getPtr(handlerId);
    if (wrapper && !wrapper->getTarget()) {
        // A released weak target whose address has been reused: its selectors
        // must not serve the new object.
        EventBusImpl2::unsubscribe(handlerId);
        wrappers_.remove(handlerId);
        wrapper.reset();
    }
    if (wrapper) {
        wrapper->setSelector(eventId, selector);
    } else {
        wrapper = boost::make_shared<HandlerWrapper>(target, weak, mainThread);
        wrapper->setSelector(eventId, selector);
        wrappers_.put(handlerId, wrapper);
    }
    associateHandlerIdToEventId(handlerId, eventId);
}

void EventBusIOS::unsubscribeTarget(HandlerId handlerId)
{
    wrappers_.remove(handlerId);
    EventBusImpl2::unsubscribe(handlerId);
}

void EventBusIOS::doDispatch(const EventPtr& event, EventId id, HandlerId handlerId)
{
    const boost::shared_ptr<HandlerWrapper> wrapper = wrappers_.getPtr(handlerId);
    if (!wrapper) {
        EventBusImpl2::doDispatch(event, id, handlerId);
        return;
    }
    try {
        const boost::shared_ptr<void> target = wrapper->getTarget();
        if (!target || !event) {
            return;
        }
        const boost::optional<HandlerWrapper::Selector> selector = wrapper->getSelector(id);
        if (!selector) {
            return;
        }
        if (wrapper->deliversOnMainThread() && !Halvik::MainRunLoop::isMainThread()) {
            Halvik::MainRunLoop::shared().post([target, selector = *selector, event] {
                try {
                    selector(target, event);
                } catch (...) {
                    ZYR_LOG_EXCEPTION("EventBusIOS",
                                      "EventBusIOS::doDispatch threw an unexpected exception dispatching onto main "
                                      "thread");
                }
            });
            return;
        }
        (*selector)(target, event);
    } catch (...) {
        ZYR_LOG_EXCEPTION("EventBusIOS", "EventBusIOS::doDispatch threw an unexpected exception");
    }
}
