#pragma once
// CurrentThreadQueue: runs each task at once on the calling thread, inside
// swallowPlatformExceptions. It holds nothing, so count() is 0, and every
// caller is "on" it. Suspension and shutdown do nothing. Any thread.

#include "Halvik/Async/WorkQueue.h"

namespace Halvik {

class CurrentThreadQueue : public WorkQueue {
public:
    CurrentThreadQueue() = default;

    bool isCurrentlyRunningOnThisQueue() const override { return true; }
    std::int64_t count() const override { return 0; }
    void cancelQueuedTasks() override {}
    void perform(Task task) override;
    void suspend() override {}
    void unsuspend() override {}
    void shutdownAndWait() override {}
    void restart() override {}
};

} // namespace Halvik
