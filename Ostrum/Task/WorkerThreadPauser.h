#pragma once
// WorkerThreadPauser: the process-wide flag that says whether the
// application has paused its work. It records the state and wakes whoever
// waits on its condition when it is cleared; nothing is stopped by it.
// Every operation may be called from any thread; the flag changes only under
// the pauser's mutex.

#include <boost/shared_ptr.hpp>

#include <condition_variable>
#include <mutex>

class WorkerThreadPauser {
public:
    // Made once on the first call (concurrent first calls are safe).
    static boost::shared_ptr<WorkerThreadPauser> sharedPauser();

    WorkerThreadPauser() = default;
    WorkerThreadPauser(const WorkerThreadPauser&) = delete;
    WorkerThreadPauser& operator=(const WorkerThreadPauser&) = delete;

    // Both log their own name at DEBUG on "WorkerThread".
    void pauseWorkers();
    void unpauseWorkers();
    bool isPaused() const;

private:
    bool paused_ = false;
    std::condition_variable condition_;
    mutable std::mutex mutex_;
};
