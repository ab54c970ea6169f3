/*
 * Stores the target in one of two pointers, strong or weak, and leaves the other empty;
 * getTarget() relies on this to tell the kinds apart.
 */
#include "Ostrum/iOSImpl/HandlerWrapper.h"

HandlerWrapper::HandlerWrapper(const boost::shared_ptr<void>& target, bool weak, bool mainThread)
    : mainThread_(mainThread)
    , strongTarget_(weak ? boost::shared_ptr<void>() : target)
    , weakTarget_(weak ? boost::weak_ptr<void>(target) : boost::weak_ptr<void>())
{
}

boost::shared_ptr<void> HandlerWrapper::getTarget() const
{
    // lock() yields an empty pointer, not an exception, once a weak target is gone.
    return strongTarget_ ? strongTarget_ : weakTarget_.lock();
}

void HandlerWrapper::setSelector(EventId eventId, const Selector& selector)
{
    selectors_.put(eventId, selector);
}

boost::optional<HandlerWrapper::Selector> HandlerWrapper::getSelector(EventId eventId) const
{
    return selectors_.getOptional(eventId);
}
