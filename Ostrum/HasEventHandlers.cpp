#include "Ostrum/HasEventHandlers.h"

#include "Ostrum/Debug/Assert.h"
#include "Ostrum/EventBus.h"

#include <atomic>

namespace {

std::atomic<HandlerId> nextProcessHandlerId{HasEventHandlers::firstHandlerId};

} // namespace

HasEventHandlers::HasEventHandlers() = default;

HasEventHandlers::~HasEventHandlers() = default;

HandlerId HasEventHandlers::nextHandlerId()
{
    const HandlerId id = nextProcessHandlerId.fetch_add(1);
    // Unreachable in practice: 2^62 - 2^48 subscriptions.
    ZYR_ASSERT(id < handlerIdLimit);
    std::lock_guard<std::mutex> lock(mutex_);
    issued_.push_back(id);
    return id;
}

void HasEventHandlers::unsubscribeAll()
{
    std::vector<HandlerId> ids;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ids.swap(issued_);
    }
    EventBus& bus = EventBus::sharedInstance();
    for (const HandlerId id : ids) {
        bus.unsubscribe(id);
    }
}
