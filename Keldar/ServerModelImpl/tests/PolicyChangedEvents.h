#pragma once
// Counts the AppEvents::SecurityPolicyChanged the shared bus delivers while
// it lives. Delivery is on the worker pool: drain the queues before reading.

#include "Keldar/Workflow/AppEvents.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "TestSupport/Core/SettledSubscriptions.h"

#include <atomic>

namespace VelmorTest {

class PolicyChangedEvents : private HasEventHandlers {
public:
    PolicyChangedEvents()
    {
        EventBus::sharedInstance().subscribe([this](const EventPtr&) { ++changes; }, nextHandlerId(),
                                             typeid(AppEvents::SecurityPolicyChanged));
    }
    // A handler may still be running on the worker pool.
    ~PolicyChangedEvents() { unsubscribeAndSettle(*this); }

    std::atomic<int> changes{0};
};

} // namespace VelmorTest
