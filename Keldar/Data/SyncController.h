#pragma once
// SyncController: the data store's driver of syncs with the server. Every
// part of a sync (runs, the acknowledgement queue, library sync, uploads,
// downloads) and the user interface reach the controller through this
// interface. Sync runs and the acknowledgement queue hold it weakly and ask
// for it again before each call. Any thread may call it.

#include "Keldar/Data/NodeID.h"
#include "Ostrum/Component.h"
#include "Ostrum/Error.h"

#include <boost/core/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

class ProgressTracker;
class Server;
class SyncAck;
class SyncBlocker;
class SyncIndex;
class UploadSyncManager;

// Why the node index is rebuilt; chooses the question asked first.
enum class RebuildReason : int {
    Unspecified = 0,
    Requested = 1,
    IndexInconsistent = 2,
};

// The status line of the sync view. All fields start zero, false or empty.
struct SyncDescription {
    enum SyncWarning : std::int32_t {
        None = 0,
        // Offline or reconnecting; the data is current.
        Mild = 1,
        // Safe mode, or the data may be out of date.
        Severe = 2,
    };

    std::string description;
    SyncWarning warning = None;
    boost::shared_ptr<ProgressTracker> progressTracker;
    bool isSyncing = false;
    bool progressBarShouldShow = false;
    bool upToDate = false;
    bool offline = false;
    bool hasNeverSynced = false;
};

// What the sync is doing right now, for the detail view.
struct SyncStateDetail {
    bool downloading = false;
    std::string description;
    // "({0} of {1})" of the current download, or empty.
    std::string downloadSizeInfoFormatted;
    // Progress of the current download from 0 to 1; 0 otherwise.
    float stageProgress = 0.0f;
    // No download and no sync under way.
    bool complete = false;
};

class SyncController : public Zyr::Component, private boost::noncopyable {
public:
    // Marks a request that comes from the sync timer.
    struct Scheduled {};

    // The marker in the configuration folder that exists while a sync runs.
    static constexpr const char* WAS_SYNCING_FLAG = "wasSyncing.txt";

    ~SyncController() override = default;

    // Requests and the schedule.
    virtual void setScheduleEnabled(bool enabled) = 0;
    virtual void syncRequested(bool forgetDownloadFailures) = 0;
    virtual void syncRequested(Scheduled) = 0;
    virtual void requestNewSync() = 0;

    // Outcomes of the phases of a sync.
    virtual void serverVerifyClose(const boost::shared_ptr<Server>& server) = 0;
    virtual void ackQueueEmptied() = 0;
    virtual void ackQueueFailed() = 0;
    virtual void uploadsDone() = 0;
    virtual void uploadsFailed() = 0;
    virtual void librariesDone() = 0;
    virtual void librariesFailed() = 0;
    virtual void syncIndexDone(const boost::shared_ptr<SyncIndex>& syncIndex, const Zyr::Error& error) = 0;
    virtual void noBinaryDataLeft() = 0;
    virtual void binaryDataFailed() = 0;

    // Gives up the running sync, if any, before the index is rebuilt.
    virtual void abandonSync() = 0;
    virtual void requestRebuild() = 0;
    // Queues one acknowledgement batch marking each node's channel node for
    // update, when the acknowledgement queue exists.
    virtual void invalidateNodes(const NodeIDListPtr& ids) = 0;
    // A new acknowledgement to fill and enqueue; null when none can be made.
    virtual boost::shared_ptr<SyncAck> makeSyncAck() = 0;

    virtual bool canRequestSync() const = 0;
    virtual bool isSyncInProgress() const = 0;
    virtual bool isSyncRequestedOrInProgress() const = 0;
    virtual boost::shared_ptr<ProgressTracker> getProgressTracker() = 0;
    virtual boost::shared_ptr<ProgressTracker> getProgressTracker() const = 0;
    virtual bool isScheduleEnabled() const = 0;

    // Hooks of the sync state machine.
    virtual void syncing() = 0;
    virtual void verifyingIndexOnEntry() = 0;
    virtual void rebuildingIndexOnEntry(RebuildReason reason) = 0;
    virtual void notSyncing() = 0;
    virtual void verifyingServer() = 0;
    virtual void sendingAcks() = 0;
    virtual void sendingUploads() = 0;
    virtual void syncingLibraries() = 0;
    virtual void startOffline() = 0;
    virtual void startOnline() = 0;
    virtual void startBinaryData() = 0;

    virtual void enqueueNewSync() = 0;
    // Ends the running sync, if any, as the data store shuts down.
    virtual void abortSync() = 0;
    virtual void setNeedsRetry(bool needsRetry) = 0;
    virtual boost::shared_ptr<SyncBlocker> makeSyncBlocker() = 0;
    // The controller itself, for work it posts to queues.
    virtual boost::shared_ptr<SyncController> getHandle() = 0;
    // The upload phase of the running or last sync; null before the first.
    virtual boost::shared_ptr<UploadSyncManager> getUploadSyncManager() = 0;

    // Status for the user interface.
    virtual bool isClientUpToDateWithServer() = 0;
    virtual bool syncSpinnerShouldAnimate() = 0;
    virtual bool progressBarShouldShow() = 0;
    virtual bool getHasNeverSynced() = 0;
    virtual bool getLastFullSyncWasToday() = 0;
    virtual bool getLastFullSyncWasInLast5Mins() = 0;
    virtual bool getLastFullSyncDaysOverWarningLimit() = 0;
    // Milliseconds since 1970; 0 when there never was one.
    virtual std::int64_t getLastFullSyncMillis() = 0;
    virtual double getDaysSinceLastFullSync() = 0;
    virtual std::string getDaysSinceLastFullSyncFormatted() = 0;
    virtual std::string getLastFullSyncTimeFormatted() = 0;
    virtual bool isUpToDate() = 0;
    virtual std::int32_t getFailedDocumentCount() = 0;
    virtual bool isTryingToReconnect() = 0;
    virtual boost::shared_ptr<SyncDescription> getSyncStateDescription() = 0;
    virtual boost::shared_ptr<SyncStateDetail> getSyncStateDetail() = 0;
    virtual void sendStatusChangedEvent() = 0;

    // The blocker count; only SyncBlocker calls these.
    virtual void incrementSyncBlocked() = 0;
    virtual void decrementSyncBlocked() = 0;
};

using SyncControllerPtr = boost::shared_ptr<SyncController>;
