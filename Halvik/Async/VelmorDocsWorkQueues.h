#pragma once
// VelmorDocsWorkQueues: the product's own process-wide queues, made on first
// use like those of WorkQueues and kept until the process ends:
//   mainWorkerQueue   "MainWorkerQueue", 1 task at a time, in posting order
//   indexUpdateQueue  "IndexUpdateQueue", numberOfLuceneIndexingThreads at once
// Any thread may call.

#include "Halvik/Async/WorkQueue.h"

#include <memory>

namespace Halvik {

class VelmorDocsWorkQueues {
public:
    VelmorDocsWorkQueues() = delete;

    static constexpr int numberOfLuceneIndexingThreads = 5;

    static const std::shared_ptr<WorkQueue>& mainWorkerQueue();
    static const std::shared_ptr<WorkQueue>& indexUpdateQueue();

    // Drains the four worker queues (Background, Sequential, MainWorkerQueue,
    // IndexUpdateQueue) one after another - queued tasks dropped, running
    // ones waited for unless the caller runs on that queue - then restarts
    // them in the same order. The main queue is not touched. Blocks the
    // caller; tasks posted to a queue while it is shut down are lost.
    static void shutdownAndRestart();
};

} // namespace Halvik
