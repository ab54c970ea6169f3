/*
 * Hands out one queue from a function-local static, so simultaneous first calls still make just
 * one.
 */
#include "Pontrel/application/EventBusStatics.h"

#include "Halvik/Async/WorkQueues.h"

namespace Pontrel {

const std::shared_ptr<Halvik::WorkQueue>& EventBusStatics::workQueue()
{
    static const std::shared_ptr<Halvik::WorkQueue> queue = Halvik::WorkQueues::make("BridgeEventBusDispatcher", 4);
    return queue;
}

} // namespace Pontrel
