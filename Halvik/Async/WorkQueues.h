#pragma once
// WorkQueues: the process-wide queues of the utility library, each made on
// first use (one-time initialisation that concurrent first users wait for)
// and kept until the process ends. Any thread may call.
//
//   Main           the main thread (MainRunLoop), one task at a time
//   CurrentThread  inline on the caller
//   Background     "Background", 8 tasks at once
//   Sequential     "Sequential", 1 task at a time, in posting order

#include "Halvik/Async/WorkQueue.h"

#include <memory>
#include <string>

namespace Halvik {

class WorkQueues {
public:
    WorkQueues() = delete;

    static const std::shared_ptr<WorkQueue>& Main();
    static const std::shared_ptr<WorkQueue>& CurrentThread();
    static const std::shared_ptr<WorkQueue>& Background();
    static const std::shared_ptr<WorkQueue>& Sequential();

    // A further queue, made through the platform factory.
    static std::shared_ptr<WorkQueue> make(const std::string& name = "Unnamed Queue", int threadCount = 1);
};

// perform on WorkQueues::Background().
void runInBackground(WorkQueue::Task task);
// perform on WorkQueues::Main(); always posted, also from the main thread.
void runOnMain(WorkQueue::Task task);
// On the main thread runs the task at once (inside swallowPlatformExceptions);
// elsewhere posts it to WorkQueues::Main().
void runNowOrOnMain(WorkQueue::Task task);
bool isMainThread();

} // namespace Halvik
