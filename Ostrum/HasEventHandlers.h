#pragma once
// HasEventHandlers: the mixin of objects that subscribe to the shared bus.
// nextHandlerId() hands out a fresh handler id for each subscription and
// remembers it; unsubscribeAll() unsubscribes exactly the ids this object
// was given. Subscribers call unsubscribeAll() when they stop listening and
// in their destructors (this mixin does not, as it runs after the
// subscriber's own members are gone).
//
// Handler ids come from one process-wide counter in [2^48, 2^62): never an
// object address (targets of EventBusIOS use theirs, and user-space
// addresses stay below 2^47), never a bridge callback id (from 2^62 + 1),
// and never the id of another subscriber, so one subscription cannot replace
// another's callable. Both operations may be called from any thread.

#include "Ostrum/Event.h"

#include <mutex>
#include <vector>

class HasEventHandlers {
public:
    HasEventHandlers();
    ~HasEventHandlers();
    HasEventHandlers(const HasEventHandlers&) = delete;
    HasEventHandlers& operator=(const HasEventHandlers&) = delete;

    HandlerId nextHandlerId();
    // Unsubscribes the ids handed out so far from the shared bus and forgets
    // them.
    void unsubscribeAll();

    static constexpr HandlerId firstHandlerId = HandlerId{1} << 48;
    static constexpr HandlerId handlerIdLimit = HandlerId{1} << 62;

private:
    std::mutex mutex_;
    std::vector<HandlerId> issued_;
};
