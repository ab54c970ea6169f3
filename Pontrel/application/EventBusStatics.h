#pragma once
// The queue every core event's subscribers run on unless a dispatcher is
// given its own: "BridgeEventBusDispatcher", 4 threads, made once on first
// use and kept for the life of the process. Any thread may call.

#include "Halvik/Async/WorkQueue.h"

#include <memory>

namespace Pontrel {

class EventBusStatics {
public:
    EventBusStatics() = delete;
    static const std::shared_ptr<Halvik::WorkQueue>& workQueue();
};

} // namespace Pontrel
