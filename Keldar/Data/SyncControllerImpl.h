#pragma once
// SyncControllerImpl: the data store's sync controller. It owns the sync
// machine (SyncStateMachine) and drives one sync through its phases: replay
// of change lists an interrupted sync left, server verification,
// acknowledgements, uploads, libraries, the online pass and document data.
// It verifies the index at start-up (rebuilding it when the user agrees),
// keeps the tracker the user interface shows, writes "wasSyncing.txt" in the
// configuration folder while a sync runs, arms the sync timer, counts sync
// blockers and answers the status questions of the user interface.
//
// Threads: the machine is started on the UI thread and then fed only on the
// main worker queue, one event at a time (an event that comes before the
// start waits for it). Every other operation may be called from any thread:
// requests and phase callbacks only queue events, and the flags they read
// are atomics that the machine refreshes after each switch. A hook that
// throws is reported and the failure event the state has a row for is fed,
// so one failure never strands the machine in a state without a way out.
//
// Made with boost::make_shared by the data store, which holds it; it holds
// the data store weakly. The scheduler and steady clock are those of the
// process unless a test gives its own.

#include "Keldar/Data/SyncController.h"
#include "Keldar/Data/SyncStateMachine.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/Time.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/filesystem/path.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

class DataStore;
class Event;
class ItemProgressStage;
class ProgressStage;
class Scheduler;
class SyncAckQueue;

class SyncControllerImpl : public SyncController,
                           public boost::enable_shared_from_this<SyncControllerImpl>,
                           public HasDataStoreRef {
public:
    using SteadyClock = std::function<Time::SteadyTimePoint()>;

    // The question asked before a rebuild, by reason.
    static const std::map<RebuildReason, std::string> rebuildReasonMessages;

    // Timer interval and background throttle.
    static constexpr Time::SteadyDuration ScheduleInterval = std::chrono::seconds(60);
    static constexpr Time::SteadyDuration BackgroundThrottle = std::chrono::seconds(120);
    // Server verifications allowed per accepted request.
    static constexpr std::int32_t MaxRetries = 3;

    // A null scheduler is the process-wide one.
    explicit SyncControllerImpl(const boost::shared_ptr<DataStore>& dataStore, Scheduler* scheduler = nullptr,
                                SteadyClock steadyClock = Time::currentSteadyTime);
    ~SyncControllerImpl() override;

    void init() override;
    // Cancels the current online run at once: the abort queued for it may be
    // dropped when a logout restarts the work queues.
    void shutdown() override;

    void setScheduleEnabled(bool enabled) override;
    void syncRequested(bool forgetDownloadFailures) override;
    void syncRequested(Scheduled) override;
    void requestNewSync() override;

    void serverVerifyClose(const boost::shared_ptr<Server>& server) override;
    void ackQueueEmptied() override;
    void ackQueueFailed() override;
    void uploadsDone() override;
    void uploadsFailed() override;
    void librariesDone() override;
    void librariesFailed() override;
    void syncIndexDone(const boost::shared_ptr<SyncIndex>& syncIndex, const Zyr::Error& error) override;
    void noBinaryDataLeft() override;
    void binaryDataFailed() override;

    void abandonSync() override;
    void requestRebuild() override;
    void invalidateNodes(const NodeIDListPtr& ids) override;
    boost::shared_ptr<SyncAck> makeSyncAck() override;

    bool canRequestSync() const override;
    bool isSyncInProgress() const override;
    bool isSyncRequestedOrInProgress() const override;
    boost::shared_ptr<ProgressTracker> getProgressTracker() override;
    boost::shared_ptr<ProgressTracker> getProgressTracker() const override;
    bool isScheduleEnabled() const override;

    void syncing() override;
    void verifyingIndexOnEntry() override;
    void rebuildingIndexOnEntry(RebuildReason reason) override;
    void notSyncing() override;
    void verifyingServer() override;
    void sendingAcks() override;
    void sendingUploads() override;
    void syncingLibraries() override;
    void startOffline() override;
    void startOnline() override;
    void startBinaryData() override;

    void enqueueNewSync() override;
    void abortSync() override;
    void setNeedsRetry(bool needsRetry) override;
    boost::shared_ptr<SyncBlocker> makeSyncBlocker() override;
    boost::shared_ptr<SyncController> getHandle() override;
    boost::shared_ptr<UploadSyncManager> getUploadSyncManager() override;

    bool isClientUpToDateWithServer() override;
    bool syncSpinnerShouldAnimate() override;
    bool progressBarShouldShow() override;
    bool getHasNeverSynced() override;
    bool getLastFullSyncWasToday() override;
    bool getLastFullSyncWasInLast5Mins() override;
    bool getLastFullSyncDaysOverWarningLimit() override;
    std::int64_t getLastFullSyncMillis() override;
    double getDaysSinceLastFullSync() override;
    std::string getDaysSinceLastFullSyncFormatted() override;
    std::string getLastFullSyncTimeFormatted() override;
    bool isUpToDate() override;
    std::int32_t getFailedDocumentCount() override;
    bool isTryingToReconnect() override;
    boost::shared_ptr<SyncDescription> getSyncStateDescription() override;
    boost::shared_ptr<SyncStateDetail> getSyncStateDetail() override;
    void sendStatusChangedEvent() override;

    void incrementSyncBlocked() override;
    void decrementSyncBlocked() override;

    // Arms the timer: one ScheduleSync in 60 s, when timer syncs are on.
    void scheduleNextSync();
    // Whether any entry of the folder (made when missing) is a folder; false
    // for an empty path.
    static bool isSyncDataPresent(const boost::filesystem::path& syncRoot);
    // The question for the reason (the text of reason 0 when it has none).
    static std::string getRebuildMessage(RebuildReason reason);
    // Whether a request that comes in the state waits for the end of the
    // running sync: the states an abort cannot end.
    static bool keepsRequestsForLater(SyncState state);

    boost::filesystem::path getAckPath() const;
    boost::filesystem::path getSyncRootPath() const;
    SyncState getState() const { return stateMachine_.state(); }
    bool getIsOffline();
    bool getIsSafeMode();

protected:
    // Whether the application is in the background (a test may say).
    virtual bool applicationIsBackgrounded() const;
    // Posts the event to the main worker queue, where it is fed to the
    // machine and then raised on the bus; given a state, only if the machine
    // is still in it then.
    void queueEvent(const boost::shared_ptr<Event>& event, bool abortIfUnhandled,
                    std::optional<SyncState> onlyIn = std::nullopt);

private:
    class QueuedSyncEvent;

    using MachineWork = std::function<void(SyncControllerImpl&)>;
    // Runs on the main worker queue once the machine has started, in order.
    // The work holds no reference to the controller: waiting work is kept by
    // the controller itself.
    void runOnMachineThread(MachineWork work);
    void drainPendingWork();
    // Feeds the event; handles what a thrown hook or an ended online pass
    // leaves behind.
    bool feed(const Event& event);
    void afterHookFailure();
    void confirmAndRebuildIndex(const boost::shared_ptr<ProgressStage>& stage, RebuildReason reason);
    void writeWasSyncingFlag();
    bool retryAllowed() const;
    Scheduler& scheduler() const;
    Time::SteadyTimePoint steadyNow() const { return steadyClock_(); }

    SyncStateMachine stateMachine_;
    Scheduler* const scheduler_;
    const SteadyClock steadyClock_;

    boost::shared_ptr<SyncAckQueue> ackQueue_;
    std::atomic<bool> needsRetry_{false};
    std::atomic<std::int32_t> retryCount_{0};
    // Counts the server checks begun, so a late close of an ended sync's
    // check is told from the current one.
    std::atomic<std::uint64_t> serverChecks_{0};
    std::atomic<bool> scheduleEnabled_{true};
    std::atomic<std::int32_t> syncBlocked_{0};
    std::atomic<Time::SteadyDuration::rep> lastScheduledSyncTime_;
    std::atomic<Time::SteadyDuration::rep> nextScheduledSyncTime_;
    std::atomic<bool> syncStarted_{false};
    std::atomic<bool> syncRequestedFlag_{false};

    // The objects of the current sync; hooks replace them on the machine's
    // thread while status queries read them anywhere.
    mutable std::mutex membersMutex_;
    boost::shared_ptr<ProgressTracker> progressTracker_;
    boost::shared_ptr<ItemProgressStage> startingStage_;
    boost::shared_ptr<UploadSyncManager> uploadSyncManager_;
    boost::shared_ptr<SyncIndex> currentSyncIndex_;

    // Work that arrived on the main worker queue before the machine started.
    std::mutex pendingMutex_;
    std::deque<MachineWork> pendingWork_;
    bool machineReady_ = false;
};

using SyncControllerImplPtr = boost::shared_ptr<SyncControllerImpl>;
