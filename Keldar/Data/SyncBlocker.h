#pragma once
// SyncBlocker: holds syncs off from its construction until release() or its
// destruction, whichever comes first, and keeps its controller alive
// meanwhile. Release and destruction may run on any thread.

#include <boost/core/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <atomic>

class SyncController;

class SyncBlocker : private boost::noncopyable {
public:
    explicit SyncBlocker(const boost::shared_ptr<SyncController>& controller);
    virtual ~SyncBlocker();

    // Lowers the controller's blocker count once; later calls do nothing.
    void release();

private:
    const boost::shared_ptr<SyncController> controller_;
    std::atomic<bool> released_{false};
};

using SyncBlockerPtr = boost::shared_ptr<SyncBlocker>;
