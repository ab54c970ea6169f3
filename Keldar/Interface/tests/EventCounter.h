#pragma once
// Counts the events of one class about one object on the shared bus, for
// tests of objects that announce changes on the worker pool. settled()
// waits until every queue is idle, so events still on their way are counted
// and a missing event shows as a count that did not move.

#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "TestSupport/MainLoopHelpers.h"

#include <atomic>
#include <cstdint>
#include <typeinfo>

namespace VelmorTest {

class EventCounter {
public:
    EventCounter(const std::type_info& eventClass, std::uint64_t objectHash)
    {
        EventBus::sharedInstance().subscribe([this](const EventPtr&) { ++count_; }, handlers_.nextHandlerId(),
                                             EventBus::getEventId(eventClass), objectHash);
    }
    ~EventCounter()
    {
        handlers_.unsubscribeAll();
        drainNamedQueues();
    }
    EventCounter(const EventCounter&) = delete;
    EventCounter& operator=(const EventCounter&) = delete;

    int settled()
    {
        drainNamedQueues();
        return count_.load();
    }

private:
    std::atomic<int> count_{0};
    HasEventHandlers handlers_;
};

} // namespace VelmorTest
