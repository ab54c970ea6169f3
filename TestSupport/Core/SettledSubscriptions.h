#pragma once
// Ending a test object's subscriptions to the shared bus. A queued delivery
// copies its handler before it runs and holds no lock while it does, so a
// handler can still be running on the worker pool after unsubscribe
// returns; an object its handlers write into must not be destroyed until
// that delivery is over. These unsubscribe and then wait until every named
// queue is idle (as EventCounter does); call them first in the destructor
// or teardown of such an object.

#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "TestSupport/MainLoopHelpers.h"

namespace VelmorTest {

inline void unsubscribeAndSettle(HasEventHandlers& handlers)
{
    handlers.unsubscribeAll();
    drainNamedQueues();
}

inline void unsubscribeAndSettle(HandlerId handlerId)
{
    EventBus::sharedInstance().unsubscribe(handlerId);
    drainNamedQueues();
}

} // namespace VelmorTest
