/*
 * Turns each command made on the controller into a string in one shared list, which a test reads
 * back as a snapshot or a count. Commands go through one locked append, so calls from several
 * threads end up in a single order. Queries answer with constants that no earlier command changes,
 * and they leave no entry in the list. The blocked counter is kept apart from the list and really
 * moves up and down. Handles to the controller come from shared ownership, so an instance has to
 * live in a boost::shared_ptr.
 */
#pragma once
// SyncControllerRecorder: a sync controller that records the name of every
// call, in order (a flag's value in brackets where it is the call's
// point), and answers with plain defaults. Doubles that need more
// derive from it and override what they use.

#include "Keldar/Data/SyncAck.h"
#include "Keldar/Data/SyncBlocker.h"
#include "Keldar/Data/SyncController.h"

#include <boost/make_shared.hpp>
#include <boost/enable_shared_from_this.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class SyncControllerRecorder : public SyncController, public boost::enable_shared_from_this<SyncControllerRecorder> {
public:
    // Returns a copy made under the lock, so a test can walk through it while other threads go on
    // recording.
    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> lock(callsMutex_);
        return calls_;
    }
    // Matches whole strings: count("syncRequested") leaves out "syncRequested(Scheduled)", and a
    // bare "setNeedsRetry" finds nothing because that call is stored with its value.
    std::size_t count(const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(callsMutex_);
        return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), name));
    }

    void setScheduleEnabled(bool) override { record("setScheduleEnabled"); }
    // The flag is dropped; the recorded name tells this overload apart from the Scheduled one
    // below.
    void syncRequested(bool) override { record("syncRequested"); }
    void syncRequested(Scheduled) override { record("syncRequested(Scheduled)"); }
    void requestNewSync() override { record("requestNewSync"); }
    void serverVerifyClose(const boost::shared_ptr<Server>&) override { record("serverVerifyClose"); }
    void ackQueueEmptied() override { record("ackQueueEmptied"); }
    void ackQueueFailed() override { record("ackQueueFailed"); }
    void uploadsDone() override { record("uploadsDone"); }
    void uploadsFailed() override { record("uploadsFailed"); }
    void librariesDone() override { record("librariesDone"); }
    void librariesFailed() override { record("librariesFailed"); }
    void syncIndexDone(const boost::shared_ptr<SyncIndex>&, const Zyr::Error&) override { record("syncIndexDone"); }
    void noBinaryDataLeft() override { record("noBinaryDataLeft"); }
    void binaryDataFailed() override { record("binaryDataFailed"); }
    void abandonSync() override { record("abandonSync"); }
    void requestRebuild() override { record("requestRebuild"); }
    void invalidateNodes(const NodeIDListPtr&) override { record("invalidateNodes"); }
    boost::shared_ptr<SyncAck> makeSyncAck() override
    {
        record("makeSyncAck");
        // The answer is a null pointer, so a test whose code uses the ack needs an override.
        return {};
    }
    // Together these answers describe an idle controller that may start a sync, and they stay so
    // even after requestNewSync or syncing was recorded.
    bool canRequestSync() const override { return true; }
    bool isSyncInProgress() const override { return false; }
    bool isSyncRequestedOrInProgress() const override { return false; }
    boost::shared_ptr<ProgressTracker> getProgressTracker() override { return {}; }
    boost::shared_ptr<ProgressTracker> getProgressTracker() const override { return {}; }
    bool isScheduleEnabled() const override { return true; }
    void syncing() override { record("syncing"); }
    void verifyingIndexOnEntry() override { record("verifyingIndexOnEntry"); }
    void rebuildingIndexOnEntry(RebuildReason) override { record("rebuildingIndexOnEntry"); }
    void notSyncing() override { record("notSyncing"); }
    void verifyingServer() override { record("verifyingServer"); }
    void sendingAcks() override { record("sendingAcks"); }
    void sendingUploads() override { record("sendingUploads"); }
    void syncingLibraries() override { record("syncingLibraries"); }
    void startOffline() override { record("startOffline"); }
    void startOnline() override { record("startOnline"); }
    void startBinaryData() override { record("startBinaryData"); }
    void enqueueNewSync() override { record("enqueueNewSync"); }
    void abortSync() override { record("abortSync"); }
    void setNeedsRetry(bool needsRetry) override
    {
        // With the value in the name, the list shows the order in which the flag was set and
        // cleared.
        record(needsRetry ? "setNeedsRetry(true)" : "setNeedsRetry(false)");
    }
    boost::shared_ptr<SyncBlocker> makeSyncBlocker() override
    {
        // Each call gives a new, real blocker bound to this recorder; making it is not recorded.
        return boost::make_shared<SyncBlocker>(getHandle());
    }
    // Throws boost::bad_weak_ptr if no shared_ptr owns the recorder, as with one on the stack;
    // makeSyncBlocker depends on it too.
    boost::shared_ptr<SyncController> getHandle() override { return shared_from_this(); }
    boost::shared_ptr<UploadSyncManager> getUploadSyncManager() override { return {}; }
    bool isClientUpToDateWithServer() override { return true; }
    bool syncSpinnerShouldAnimate() override { return false; }
    bool progressBarShouldShow() override { return false; }
    bool getHasNeverSynced() override { return false; }
    bool getLastFullSyncWasToday() override { return false; }
    bool getLastFullSyncWasInLast5Mins() override { return false; }
    bool getLastFullSyncDaysOverWarningLimit() override { return false; }
    std::int64_t getLastFullSyncMillis() override { return 0; }
    double getDaysSinceLastFullSync() override { return 0.0; }
    std::string getDaysSinceLastFullSyncFormatted() override { return {}; }
    std::string getLastFullSyncTimeFormatted() override { return {}; }
    bool isUpToDate() override { return true; }
    std::int32_t getFailedDocumentCount() override { return 0; }
    bool isTryingToReconnect() override { return false; }
    boost::shared_ptr<SyncDescription> getSyncStateDescription() override
    {
        return boost::make_shared<SyncDescription>();
    }
    boost::shared_ptr<SyncStateDetail> getSyncStateDetail() override { return boost::make_shared<SyncStateDetail>(); }
    void sendStatusChangedEvent() override { record("sendStatusChangedEvent"); }
    void incrementSyncBlocked() override
    {
        // The counter moves before the name is recorded, so a thread that finds the name in
        // calls() also finds the new count.
        ++syncBlocked;
        record("incrementSyncBlocked");
    }
    void decrementSyncBlocked() override
    {
        // There is no floor: a decrement without its increment leaves -1, which makes an
        // unbalanced pair visible.
        --syncBlocked;
        record("decrementSyncBlocked");
    }

    std::atomic<int> syncBlocked{0};

protected:
    // The one place that appends; protected so that derived doubles can put their own names into
    // the same sequence.
    void record(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(callsMutex_);
        calls_.push_back(name);
    }

private:
    // Mutable because the const readers lock it as well.
    mutable std::mutex callsMutex_;
    std::vector<std::string> calls_;
};
