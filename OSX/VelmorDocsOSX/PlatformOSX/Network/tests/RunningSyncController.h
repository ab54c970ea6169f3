#pragma once
// A stand-in for the sync machine, for tests of what drives syncs: a
// request starts a real online run of the data store unless one runs, the
// run's end ends the sync, and a retry flag set meanwhile starts the next
// run at once. Records "syncRequested(false)", "syncRequested(true)",
// "setNeedsRetry(true)" and the recorder's calls.

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/SyncAckQueue.h"
#include "Keldar/Data/SyncIndexFresh.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Interface/ProgressTracker.h"
#include "Ostrum/UUID.h"

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <atomic>
#include <mutex>
#include <vector>

namespace VelmorTest {

class RunningSyncController : public SyncControllerRecorder {
public:
    void syncRequested(bool forget) override
    {
        record(forget ? "syncRequested(true)" : "syncRequested(false)");
        startRun();
    }
    void setNeedsRetry(bool retry) override
    {
        record(retry ? "setNeedsRetry(true)" : "setNeedsRetry(false)");
        needsRetry = retry;
    }
    bool canRequestSync() const override { return !running; }
    bool isSyncInProgress() const override { return running; }
    SyncAckPtr makeSyncAck() override
    {
        const boost::shared_ptr<SyncAckQueue> queue = acks;
        return queue ? queue->makeSyncAck() : SyncAckPtr();
    }
    boost::shared_ptr<ProgressTracker> getProgressTracker() override { return tracker; }
    void syncIndexDone(const boost::shared_ptr<SyncIndex>&, const Zyr::Error&) override
    {
        record("syncIndexDone");
        running = false;
        ++done;
        if (needsRetry.exchange(false)) {
            startRun();
        }
    }

    boost::weak_ptr<DataStore> store;
    boost::shared_ptr<SyncAckQueue> acks;
    const boost::shared_ptr<ProgressTracker> tracker = boost::make_shared<ProgressTracker>("Sync");
    std::atomic<bool> running{false};
    std::atomic<bool> needsRetry{false};
    std::atomic<int> done{0};
    std::atomic<int> started{0};

    // The runs started so far, oldest first.
    std::vector<boost::shared_ptr<SyncIndexFresh>> runs() const
    {
        std::lock_guard<std::mutex> lock(runsMutex_);
        return runs_;
    }

private:
    void startRun()
    {
        const DataStorePtr dataStore = store.lock();
        if (!dataStore || running.exchange(true)) {
            return;
        }
        ++started;
        const auto run = boost::make_shared<SyncIndexFresh>(
            dataStore->getBasePath() / "Sync" / UUID::makeRandom().toString(), shared_from_this(), dataStore);
        {
            std::lock_guard<std::mutex> lock(runsMutex_);
            runs_.push_back(run);
        }
        run->startSync();
    }

    mutable std::mutex runsMutex_;
    std::vector<boost::shared_ptr<SyncIndexFresh>> runs_;
};

} // namespace VelmorTest
