#pragma once
// DelayToken: calls off the callable of one runAfterDelay(). It goes from
// not cancelled to cancelled once, under its own monitor, and tells the
// subscribers of cancelEvent() (on the default event queue) exactly then, so
// concurrent cancels announce once. Cancelling does not stop the timer; it
// fires as planned and skips the callable. A cancel after the callable has
// started does not stop it (the event is still dispatched). Any thread.

#include "Halvik/Async/Cancellable.h"
#include "Halvik/Async/Monitor.h"

namespace Halvik {

class DelayToken : public Cancellable, public HasMonitor {
public:
    DelayToken();

    const std::shared_ptr<EventDispatcher<NoParams>>& cancelEvent() const override { return cancelEvent_; }
    void cancel() override;
    // The same as cancel().
    void cancelOrInterrupt() override;
    bool isCancelled() const override;

private:
    bool cancelled_ = false;
    const std::shared_ptr<EventDispatcher<NoParams>> cancelEvent_;
};

} // namespace Halvik
