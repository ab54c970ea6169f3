/*
 * Creates two queues on first use and can stop and restart them together with two of the general
 * queues from WorkQueues.
 */
#include "Halvik/Async/VelmorDocsWorkQueues.h"

#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Util/Log.h"

#include <array>

namespace Halvik {

const std::shared_ptr<WorkQueue>& VelmorDocsWorkQueues::mainWorkerQueue()
{
    // The static is a plain pointer that is never deleted, so no destructor takes the queue away
    // during process exit.
    static const auto* queue = new std::shared_ptr<WorkQueue>(WorkQueues::make("MainWorkerQueue", 1));
    return *queue;
}

const std::shared_ptr<WorkQueue>& VelmorDocsWorkQueues::indexUpdateQueue()
{
    static const auto* queue
        = new std::shared_ptr<WorkQueue>(WorkQueues::make("IndexUpdateQueue", numberOfLuceneIndexingThreads));
    return *queue;
}

void VelmorDocsWorkQueues::shutdownAndRestart()
{
    // Calling the accessors here also creates any of the queues that had not been used yet.
    const std::array<const std::shared_ptr<WorkQueue>*, 4> queues{
        &WorkQueues::Background(), &WorkQueues::Sequential(), &mainWorkerQueue(), &indexUpdateQueue()};
    Log::trace("VelmorDocsWorkQueues.shutdownAndRestart calling shutdownAndWait");
    for (auto* queue : queues) {
        (*queue)->shutdownAndWait();
    }
    Log::trace("VelmorDocsWorkQueues.shutdownAndRestart restarting");
    // A separate loop, so no queue accepts work until shutdownAndWait() has returned for all four.
    // In a single loop, a late IndexUpdateQueue task could post to an already restarted
    // Background.
    for (auto* queue : queues) {
        (*queue)->restart();
    }
}

} // namespace Halvik
