/*
 * Builds the promise queue in a function-local static, so racing first callers still get one
 * queue.
 */
#include "Halvik/Async/DefaultPromiseQueue.h"

#include "Halvik/Platform/Platform.h"

namespace Halvik {

const std::shared_ptr<WorkQueue>& DefaultPromiseQueue()
{
    static const std::shared_ptr<WorkQueue> queue = Platform::Factory().makeWorkQueue("Request Promise Queue", 1);
    return queue;
}

} // namespace Halvik
