/*
 * Drives a sync through its phases by feeding events to a state machine, whose hooks, such as
 * sendingAcks or startOnline, begin the work of a phase. A phase may report its outcome from
 * another thread; queueEvent or runOnMachineThread carries it to the main worker thread, where
 * feed gives it to the machine. Work that arrives before init has started the machine waits in
 * pendingWork_. membersMutex_ guards the current run, the progress tracker and the upload manager.
 * When a sync ends, notSyncing clears up and either retries or schedules the next one.
 */
#include "Keldar/Data/SyncControllerImpl.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Data/NodeSource/SyncLibraries.h"
#include "Keldar/Data/SyncAck.h"
#include "Keldar/Data/SyncAckQueue.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/Data/SyncIndexFresh.h"
#include "Keldar/Data/SyncIndexStale.h"
#include "Keldar/Data/UploadSyncManager.h"
#include "Keldar/Interface/Dialogs.h"
#include "Keldar/Interface/ItemProgressStage.h"
#include "Keldar/Interface/ProgressTracker.h"
#include "Keldar/LoginState.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Server/AuthToken.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/ServerConfig.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Ostrum/UUID.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <optional>
#include <typeinfo>

namespace {

const char* const kSyncControllerChannel = "SyncController";
const char* const kSyncControllerImplChannel = "SyncControllerImpl";
const char* const kTrackerName = "SyncController's progress tracker";

// queueEvent keeps the address of one instantiation as its maker, so E needs a default constructor
// and the events made here carry no data from the caller.
template <class E>
EventPtr makeSyncEvent()
{
    return boost::make_shared<E>();
}

// A stage the user sees but that plays no part in the overall progress.
boost::shared_ptr<ItemProgressStage> syncControllerItemStage(const std::string& name, ProgressStage::StageType type)
{
    const auto stage = boost::make_shared<ItemProgressStage>(name, type);
    stage->addItem();
    stage->setContributesToOverallProgress(false);
    return stage;
}

// Whether the event ends a sync that was running in that state as a failure.
bool isFailureOfASync(SyncState before, const Event& event)
{
    // In these three states there is no sync to fail. An AbortSync that ends SendingAcks is
    // therefore reported as a failure, while the same event fed in NotSyncing is not.
    if (before == SyncState::VerifyingIndex || before == SyncState::RebuildingIndex
        || before == SyncState::NotSyncing) {
        return false;
    }
    // typeid compares the exact dynamic class, so an event derived from one of these would not
    // count as a failure.
    const std::type_info& type = typeid(event);
    return type == typeid(SyncEvents::AbortSync) || type == typeid(SyncEvents::AcksFailed)
           || type == typeid(SyncEvents::UploadsFailed) || type == typeid(SyncEvents::LibrariesFailed)
           || type == typeid(SyncEvents::BinaryDataFailed);
}

// Gives the system back what the finished stage freed (glibc keeps freed
// memory for reuse; the next stage needs other kinds and sizes), so what a
// sync leaves resident does not grow with the nodes it went through.
void syncControllerReturnFreedMemory()
{
#if defined(__GLIBC__)
    // The argument is the amount of free space to keep at the top of the heap; 0 asks for as much
    // as possible to be given back. Without glibc the function does nothing.
    malloc_trim(0);
#endif
}

} // namespace

const std::map<RebuildReason, std::string> SyncControllerImpl::rebuildReasonMessages = {
    {RebuildReason::Unspecified, "Rebuild the index?"},
    {RebuildReason::Requested, "Rebuilding the index will remove the current index data and resynchronize with the "
                               "server.\nDo you wish to continue?"},
    {RebuildReason::IndexInconsistent,
     "VelmorDocs has detected that its index is inconsistent.\nRebuilding will remove the current index data and "
     "resynchronize with the server.\nDo you wish to continue?"},
};

// One event on its way to the machine: fed on the main worker queue, then
// raised on the bus whatever came of it. An event meant for one state only
// is dropped (a WARN) when the machine has left that state by then.
class SyncControllerImpl::QueuedSyncEvent {
public:
    QueuedSyncEvent(std::function<EventPtr()> make, bool abortIfUnhandled, std::optional<SyncState> onlyIn)
        : make_(std::move(make)), abortIfUnhandled_(abortIfUnhandled), onlyIn_(onlyIn)
    {
    }

    void operator()(SyncControllerImpl& controller) const
    {
        const EventPtr event = make_();
        // The state is compared at delivery, not when the event was queued. If an AbortSync
        // delivered first has taken the machine from SendingAcks to NotSyncing, an AcksSent meant
        // for SendingAcks stops here and reaches neither the machine nor the bus.
        if (onlyIn_ && controller.stateMachine_.state() != *onlyIn_) {
            ZYR_WARN(kSyncControllerChannel, "{0} after the state it was meant for ended; ignored",
                     EventBus::getEventTypeName(event));
            return;
        }
        const bool handled = controller.feed(*event);
        EventBus::sharedInstance().raise(make_(), DispatchType::MainWorkerThread);
        if (handled) {
            return;
        }
        const std::string name = EventBus::getEventTypeName(event);
        if (typeid(*event) == typeid(SyncEvents::SyncWasRequested)) {
            // Another request started a sync first: this one runs after it
            // instead of aborting it.
            ZYR_DEBUG(kSyncControllerChannel, "Sync requested while a sync runs; it follows that sync");
            controller.enqueueNewSync();
        } else if (abortIfUnhandled_) {
            // The abort is fed directly instead of being queued, so no waiting event comes between
            // the unhandled one and the end of the sync. When the machine has no use for the abort
            // either, nothing more is raised.
            ZYR_ERROR(kSyncControllerChannel, "Unexpected unhandled sync event {0}  - aborting sync", name);
            // The abort that ends a sync is a failure subscribers hear of
            // like any other.
            if (controller.feed(SyncEvents::AbortSync())) {
                EventBus::sharedInstance().raise(makeSyncEvent<SyncEvents::AbortSync>(),
                                                 DispatchType::MainWorkerThread);
            }
        } else {
            ZYR_WARN(kSyncControllerChannel, "Ignoring unhandled sync event {0}", name);
        }
    }

private:
    const std::function<EventPtr()> make_;
    // ServerVerified is queued with true, so finding no use for it aborts the sync;
    // RebuildRequested is queued with false and is merely logged when unhandled.
    const bool abortIfUnhandled_;
    // Empty means that the event is delivered whatever state the machine is in.
    const std::optional<SyncState> onlyIn_;
};

SyncControllerImpl::SyncControllerImpl(const boost::shared_ptr<DataStore>& dataStore, Scheduler* scheduler,
                                       SteadyClock steadyClock)
    : HasDataStoreRef(dataStore), stateMachine_(*this), scheduler_(scheduler), steadyClock_(std::move(steadyClock))
{
    // The schedule starts out with its last sync an hour in the past and its next one due now.
    // Both are kept as tick counts of the steady clock, so changes to the wall clock do not move
    // them.
    const Time::SteadyTimePoint now = steadyNow();
    lastScheduledSyncTime_ = (now - std::chrono::hours(1)).time_since_epoch().count();
    nextScheduledSyncTime_ = now.time_since_epoch().count();
}

SyncControllerImpl::~SyncControllerImpl() = default;

// Has to run once the controller is owned by a shared pointer, since it calls shared_from_this;
// the constructor could not do this work. The acknowledgement queue is made before the machine
// starts, because the hooks use it and sendingAcks takes a missing queue for an empty one. The
// machine itself starts on the UI thread, after init may already have returned.
void SyncControllerImpl::init()
{
    Zyr::Component::init();
    if (const boost::shared_ptr<DataStore> store = getDataStore()) {
        ackQueue_ = boost::make_shared<SyncAckQueue>(shared_from_this(), store, getAckPath());
    } else {
        ZYR_ERROR(kSyncControllerImplChannel, "Failed to init as datastore is unavailable");
    }
    const SyncControllerImplPtr self = shared_from_this();
    WorkQueue::sharedInstance().performOnUIThread([self] {
        self->stateMachine_.start();
        // A hook may fail during the start itself. The event afterHookFailure queues for it is not
        // lost: until machineReady_ is set, it is kept in pendingWork_ like other early work.
        if (self->stateMachine_.takeHookFailure()) {
            self->afterHookFailure();
        }
        // The flag is set and the waiting work looked at under one lock. Work that took the lock
        // earlier is already in pendingWork_ and gets drained; work that takes it later sees the
        // flag set and runs directly or joins the queue. No piece can fall between the two.
        std::lock_guard<std::mutex> lock(self->pendingMutex_);
        self->machineReady_ = true;
        if (!self->pendingWork_.empty()) {
            WorkQueue::sharedInstance().performOnMainWorkerThread([self] { self->drainPendingWork(); });
        }
    });
}

void SyncControllerImpl::shutdown()
{
    boost::shared_ptr<SyncIndex> run;
    {
        // The run is copied and the lock dropped before cancel is called. syncIndexDone takes
        // membersMutex_ as well, and a std::mutex must not be locked twice by one thread.
        std::lock_guard<std::mutex> lock(membersMutex_);
        run = currentSyncIndex_;
    }
    // Only the online run: a cancelled replay would delete the files it has
    // yet to apply. Cancelling lets go of its requests, whose slots hold it.
    if (boost::dynamic_pointer_cast<SyncIndexFresh>(run)) {
        // An exception from cancel is logged and goes no further, so that the base class still
        // gets its shutdown.
        try {
            run->cancel();
        } catch (...) {
            ZYR_LOG_EXCEPTION(kSyncControllerChannel, "Unexpected error cancelling the sync at shutdown");
        }
    }
    Zyr::Component::shutdown();
}

// --- Delivery of events.

void SyncControllerImpl::runOnMachineThread(MachineWork work)
{
    // The posted work holds this pointer, which keeps the controller alive until the work has run.
    const SyncControllerImplPtr self = shared_from_this();
    WorkQueue::sharedInstance().performOnMainWorkerThread([self, work = std::move(work)] {
        {
            // Work that finds the machine not started, or earlier work still
            // waiting, waits too, so everything runs in the order it came.
            std::lock_guard<std::mutex> lock(self->pendingMutex_);
            if (!self->machineReady_ || !self->pendingWork_.empty()) {
                // Suppose A waits when the machine becomes ready and B arrives before the drain
                // has run: B is put behind A and the drain runs both. Testing machineReady_ alone
                // would let B overtake A.
                self->pendingWork_.push_back(work);
                return;
            }
        }
        work(*self);
    });
}

// Runs the waiting work in order of arrival until the queue is empty. The lock is taken anew for
// each piece and is not held while the piece runs, so work appended meanwhile is picked up by the
// same loop.
void SyncControllerImpl::drainPendingWork()
{
    for (;;) {
        MachineWork work;
        {
            std::lock_guard<std::mutex> lock(pendingMutex_);
            if (pendingWork_.empty()) {
                return;
            }
            work = std::move(pendingWork_.front());
            pendingWork_.pop_front();
        }
        // A piece that throws is logged and the loop goes on; otherwise the rest would stay in
        // pendingWork_, and later work would keep lining up behind it.
        try {
            work(*this);
        } catch (...) {
            ZYR_LOG_EXCEPTION(kSyncControllerChannel, "Unexpected exception delivering a sync event");
        }
    }
}

void SyncControllerImpl::queueEvent(const boost::shared_ptr<Event>& event, bool abortIfUnhandled,
                                    std::optional<SyncState> onlyIn)
{
    // The event passed in serves just to name a class: it must not be null, and nothing it holds
    // is delivered. Its exact class is looked up in the list below, so a new event class needs its
    // own line there before it can be queued.
    const std::type_info& type = typeid(*event);
    std::function<EventPtr()> make;
    using namespace SyncEvents;
    // A fresh event of the same class for the machine and another for the
    // bus.
#define KELDAR_SYNC_EVENT_MAKER(E)                                                                 \
    if (type == typeid(E)) {                                                                       \
        make = &makeSyncEvent<E>;                                                                  \
    }
    KELDAR_SYNC_EVENT_MAKER(SyncWasRequested)
    KELDAR_SYNC_EVENT_MAKER(SyncCancelled)
    KELDAR_SYNC_EVENT_MAKER(AbortSync)
    KELDAR_SYNC_EVENT_MAKER(RebuildRequested)
    KELDAR_SYNC_EVENT_MAKER(IndexVerificationPassed)
    KELDAR_SYNC_EVENT_MAKER(IndexVerificationPassedContinueWithSync)
    KELDAR_SYNC_EVENT_MAKER(IndexVerificationFailedEvent)
    KELDAR_SYNC_EVENT_MAKER(IndexRebuildComplete)
    KELDAR_SYNC_EVENT_MAKER(OfflineDataProcessed)
    KELDAR_SYNC_EVENT_MAKER(ServerVerified)
    KELDAR_SYNC_EVENT_MAKER(AcksSent)
    KELDAR_SYNC_EVENT_MAKER(AcksFailed)
    KELDAR_SYNC_EVENT_MAKER(LibrariesDone)
    KELDAR_SYNC_EVENT_MAKER(LibrariesFailed)
    KELDAR_SYNC_EVENT_MAKER(OnlineSyncDone)
    KELDAR_SYNC_EVENT_MAKER(OnlineSyncFailed)
    KELDAR_SYNC_EVENT_MAKER(BinaryDataDone)
    KELDAR_SYNC_EVENT_MAKER(BinaryDataFailed)
#undef KELDAR_SYNC_EVENT_MAKER
    if (!make) {
        // UploadsDone and UploadsFailed are not in the list and would end up here; uploadsDone and
        // uploadsFailed feed them through runOnMachineThread instead.
        ZYR_ERROR(kSyncControllerChannel, "Not a queued sync event: {0}", EventBus::getEventTypeName(event));
        return;
    }
    runOnMachineThread(QueuedSyncEvent(make, abortIfUnhandled, onlyIn));
}

// Gives one event to the machine and then does what the change of state calls for. The callers in
// this file run it on the machine's thread, and new ones must do the same. The result tells
// whether the machine had a use for the event; QueuedSyncEvent decides by it whether to abort.
bool SyncControllerImpl::feed(const Event& event)
{
    // Kept from before processEvent, because the checks below compare the state that was left with
    // the state that was reached.
    const SyncState before = stateMachine_.state();
    const bool handled = stateMachine_.processEvent(event);
    if (handled && stateMachine_.state() == SyncState::NotSyncing && isFailureOfASync(before, event)) {
        ZYR_WARN(kSyncControllerChannel, "The sync failed: {0}", event.getTypeName());
    }
    // An acknowledgement phase ended from outside leaves its request (one
    // that may hang) unheard, so that the next phase sends at once; its
    // batch stays queued.
    if (before == SyncState::SendingAcks && typeid(event) == typeid(SyncEvents::AbortSync)
        && stateMachine_.state() == SyncState::NotSyncing && ackQueue_) {
        ackQueue_->abandonRequestInFlight();
    }
    // An online pass ended from outside must not leave its run going: it
    // would replay into later syncs.
    if (before == SyncState::SyncingOnline && typeid(event) == typeid(SyncEvents::AbortSync)
        && stateMachine_.state() == SyncState::NotSyncing) {
        boost::shared_ptr<SyncIndex> run;
        {
            std::lock_guard<std::mutex> lock(membersMutex_);
            run = currentSyncIndex_;
        }
        if (run) {
            run->cancel();
        }
    }
    // Comes after the clean-up of an aborted phase, so the old request and run have been let go
    // before a way out of the new state is queued.
    if (stateMachine_.takeHookFailure()) {
        afterHookFailure();
    }
    return handled;
}

void SyncControllerImpl::afterHookFailure()
{
    // The state keeps its rows: feed the one that leaves it as a failure
    // would, so that the sync ends and later requests are heard again.
    const SyncState state = stateMachine_.state();
    ZYR_WARN(kSyncControllerChannel, "A sync step failed in state {0}; ending the step", static_cast<int>(state));
    // Each case picks an outcome its state already waits for. A failed verification hook counts as
    // passed, a failed rebuild as complete and a failed replay as processed, which lets the
    // machine move on. The default covers states such as VerifyingServer, SendingAcks,
    // SyncingOnline and BinaryData, where the sync is aborted.
    switch (state) {
    case SyncState::VerifyingIndex:
        queueEvent(boost::make_shared<SyncEvents::IndexVerificationPassed>(), true);
        break;
    case SyncState::RebuildingIndex:
        queueEvent(boost::make_shared<SyncEvents::IndexRebuildComplete>(), true);
        break;
    case SyncState::SyncingOffline:
        queueEvent(boost::make_shared<SyncEvents::OfflineDataProcessed>(), true);
        break;
    case SyncState::SendingUploads:
        // Goes through the method because queueEvent does not know UploadsFailed; subscribers of
        // the bus therefore do not see this event.
        uploadsFailed();
        break;
    case SyncState::NotSyncing:
        // There is no sync to end here. Scheduling is the last step of notSyncing, so an exception
        // earlier in that hook would otherwise leave no next sync planned.
        scheduleNextSync();
        break;
    default:
        queueEvent(boost::make_shared<SyncEvents::AbortSync>(), true);
        break;
    }
}

// --- Callbacks of the phases.

// The acknowledgement queue's outcomes end only the phase that sends: one
// that comes after that phase ended (an abort) must not end a later sync.
void SyncControllerImpl::ackQueueEmptied()
{
    queueEvent(boost::make_shared<SyncEvents::AcksSent>(), true, SyncState::SendingAcks);
}

void SyncControllerImpl::ackQueueFailed()
{
    queueEvent(boost::make_shared<SyncEvents::AcksFailed>(), true, SyncState::SendingAcks);
}

void SyncControllerImpl::uploadsDone()
{
    // Not raised on the bus; fed on the machine's thread like the rest.
    runOnMachineThread([](SyncControllerImpl& self) { self.feed(SyncEvents::UploadsDone()); });
}

void SyncControllerImpl::uploadsFailed()
{
    runOnMachineThread([](SyncControllerImpl& self) { self.feed(SyncEvents::UploadsFailed()); });
}

void SyncControllerImpl::librariesDone()
{
    queueEvent(boost::make_shared<SyncEvents::LibrariesDone>(), true);
}

void SyncControllerImpl::librariesFailed()
{
    queueEvent(boost::make_shared<SyncEvents::LibrariesFailed>(), true);
}

// The download queue's reports count only while the document stage runs:
// a second report queued before the first was fed (two ticks finding
// nothing left) must not abort whatever sync comes next.
void SyncControllerImpl::noBinaryDataLeft()
{
    // This check runs on the reporting thread and keeps needless events out of the queue. The
    // state given to queueEvent is checked again at delivery, which catches a stage that ended in
    // between.
    if (stateMachine_.careAboutBinaryData()) {
        queueEvent(boost::make_shared<SyncEvents::BinaryDataDone>(), true, SyncState::BinaryData);
    }
}

void SyncControllerImpl::binaryDataFailed()
{
    if (stateMachine_.careAboutBinaryData()) {
        queueEvent(boost::make_shared<SyncEvents::BinaryDataFailed>(), true, SyncState::BinaryData);
    }
}

// Takes the end of a run, online or offline, and turns it into the next step. An online run leads
// to OnlineSyncDone or OnlineSyncFailed. An offline run leads to another call of startOffline,
// which looks for the next folder to replay. Reports that come in any other state are ignored.
void SyncControllerImpl::syncIndexDone(const boost::shared_ptr<SyncIndex>& syncIndex, const Zyr::Error& error)
{
    const bool failed = static_cast<bool>(error);
    ZYR_DEBUG(kSyncControllerChannel, "syncIndexDone: failed={0}", failed);
    {
        std::lock_guard<std::mutex> lock(membersMutex_);
        // A run that was replaced may still report its end. Comparing it with the recorded run
        // keeps that late report from ending the phase of a newer one; a null run is refused as
        // well.
        if (!syncIndex || syncIndex != currentSyncIndex_) {
            ZYR_WARN(kSyncControllerChannel, "syncIndexDone from a run that is not the current one; ignored");
            return;
        }
    }
    if (stateMachine_.isOnlineStage()) {
        if (failed) {
            // Set before the event is queued, so that the flag is in place when the machine gets
            // to notSyncing, which reads it to choose between a retry and the schedule.
            needsRetry_ = true;
            queueEvent(boost::make_shared<SyncEvents::OnlineSyncFailed>(), true);
            return;
        }
        // A vetoed run fetched nothing: it is no full sync.
        const auto online = boost::dynamic_pointer_cast<SyncIndexFresh>(syncIndex);
        // online is null when the run is not a SyncIndexFresh; such a run counts as not vetoed.
        if (!(online && online->wasVetoed())) {
            if (const boost::shared_ptr<Server> server = getServer()) {
                // The time is recorded before OnlineSyncDone is queued, so those who hear the
                // event can already read the new value. A failure to record it is logged and the
                // sync still completes.
                try {
                    server->setLastFullSyncCompletedTimeToNow();
                } catch (...) {
                    ZYR_LOG_EXCEPTION(kSyncControllerChannel, "Unexpected error setting last sync time");
                }
            }
        }
        queueEvent(boost::make_shared<SyncEvents::OnlineSyncDone>(), true);
        return;
    }
    if (stateMachine_.state() != SyncState::SyncingOffline) {
        ZYR_WARN(kSyncControllerChannel, "syncIndexDone while no sync waits for a run; ignored");
        return;
    }
    if (failed) {
        ZYR_ERROR(kSyncControllerChannel, "Offline sync failed! {0}", failed);
    }
    // A failed replay takes this path too, so one bad folder does not keep the machine in
    // SyncingOffline. Two folders give two runs and a third call of startOffline, which finds
    // nothing and queues OfflineDataProcessed. This relies on the folder of a run being gone by
    // the time the run reports its end.
    runOnMachineThread([](SyncControllerImpl& self) {
        try {
            self.startOffline();
        } catch (...) {
            ZYR_LOG_EXCEPTION(kSyncControllerChannel, "Unexpected exception replaying sync data");
            // startOffline is called directly here, not as a hook of the machine, so its
            // exceptions have to be caught in this place. The state is checked because a failure
            // after the machine has left SyncingOffline must not push a later state onward.
            if (self.stateMachine_.state() == SyncState::SyncingOffline) {
                self.afterHookFailure();
            }
        }
    });
}

void SyncControllerImpl::serverVerifyClose(const boost::shared_ptr<Server>& server)
{
    // A server that was replaced while its check ran must not vouch for the present one, so the
    // pointers are compared before anything is asked of it.
    if (!server || server != getServer()) {
        ZYR_ERROR(kSyncControllerChannel, "Server {0} is just not right...", fmt::ptr(server.get()));
        queueEvent(boost::make_shared<SyncEvents::AbortSync>(), true);
        return;
    }
    if (!server->isDataStoreAvailable()) {
        ZYR_ERROR(kSyncControllerChannel, "Our server's ({0}) data store is no longer available",
                  fmt::ptr(server.get()));
        queueEvent(boost::make_shared<SyncEvents::AbortSync>(), true);
        return;
    }
    const boost::shared_ptr<AuthTokenController> tokens = server->getMiddlewareTokenController();
    const AuthTokenPtr token = tokens ? tokens->getToken() : AuthTokenPtr();
    // The sync goes on when a retry is allowed, the token was authenticated online and the server
    // is online. A missing token controller or token leads to the abort, just as being offline
    // does.
    if (retryAllowed() && token && token->isOnlineAuthenticated() && server->isOnline()) {
        queueEvent(boost::make_shared<SyncEvents::ServerVerified>(), true);
    } else {
        queueEvent(boost::make_shared<SyncEvents::AbortSync>(), true);
    }
}

// --- Other operations.

void SyncControllerImpl::abortSync()
{
    ZYR_WARN(kSyncControllerChannel, "abortSync");
    queueEvent(boost::make_shared<SyncEvents::AbortSync>(), true);
}

void SyncControllerImpl::abandonSync()
{
    boost::shared_ptr<SyncIndex> run;
    {
        // The lock covers just the copy. Waiting below with membersMutex_ held would block for
        // good if the run reported its end through syncIndexDone, which needs the same mutex.
        std::lock_guard<std::mutex> lock(membersMutex_);
        run = currentSyncIndex_;
    }
    if (run) {
        ZYR_ERROR(kSyncControllerChannel, "Sync currently in progress when abandonSync called");
        run->cancel();
        // The wait has to come before the folders are removed: a run still at work could write
        // into the sync folder while it is being deleted.
        run->waitUntilDone();
    }
    for (const boost::filesystem::path& folder : {getSyncRootPath(), getAckPath()}) {
        boost::system::error_code error;
        boost::filesystem::remove_all(folder, error);
        // One folder that cannot be removed is logged and the loop goes on with the other; the
        // caller is not told.
        if (error) {
            ZYR_ERROR(kSyncControllerChannel, "Unable to remove {0} when abandonning sync due to {1} {2}",
                      folder.string(), error.value(), error.message());
        }
    }
    // The acknowledgement queue lives on over its removed folder: the
    // rebuild that abandons the sync queues its full acknowledgement next.
    if (ackQueue_) {
        try {
            ackQueue_->ensureFolders();
        } catch (...) {
            ZYR_LOG_EXCEPTION(kSyncControllerChannel, "Unable to make the acknowledgement folders again");
        }
    }
}

void SyncControllerImpl::requestRebuild()
{
    queueEvent(boost::make_shared<SyncEvents::RebuildRequested>(), false);
}

void SyncControllerImpl::invalidateNodes(const NodeIDListPtr& ids)
{
    if (ackQueue_) {
        ackQueue_->invalidateNodes(ids);
    }
}

boost::shared_ptr<SyncAck> SyncControllerImpl::makeSyncAck()
{
    // Null when init found no data store. With a queue, creating the file can still throw, and
    // that exception reaches the caller.
    return ackQueue_ ? ackQueue_->makeSyncAck() : boost::shared_ptr<SyncAck>();
}

bool SyncControllerImpl::canRequestSync() const
{
    return stateMachine_.canRequestSync();
}

bool SyncControllerImpl::isSyncInProgress() const
{
    return stateMachine_.inProgress();
}

bool SyncControllerImpl::isSyncRequestedOrInProgress() const
{
    // syncing clears the flag when a sync begins, and from then on the state of the machine gives
    // the answer.
    return syncRequestedFlag_.load() || isSyncInProgress();
}

boost::shared_ptr<ProgressTracker> SyncControllerImpl::getProgressTracker()
{
    std::lock_guard<std::mutex> lock(membersMutex_);
    return progressTracker_;
}

boost::shared_ptr<ProgressTracker> SyncControllerImpl::getProgressTracker() const
{
    std::lock_guard<std::mutex> lock(membersMutex_);
    return progressTracker_;
}

boost::shared_ptr<SyncController> SyncControllerImpl::getHandle()
{
    return shared_from_this();
}

boost::shared_ptr<UploadSyncManager> SyncControllerImpl::getUploadSyncManager()
{
    std::lock_guard<std::mutex> lock(membersMutex_);
    return uploadSyncManager_;
}

void SyncControllerImpl::sendStatusChangedEvent()
{
    getApp()->raiseEvent(boost::make_shared<ServerStatus::SyncStatusChanged>(shared_from_this()),
                         DispatchType::WorkerThread);
}

boost::filesystem::path SyncControllerImpl::getAckPath() const
{
    const boost::shared_ptr<DataStore> store = getDataStore();
    // Without a data store the path is empty, so callers must allow for that; with a base of /data
    // it is /data/SyncAck.
    return store ? store->getBasePath() / "SyncAck" : boost::filesystem::path();
}

boost::filesystem::path SyncControllerImpl::getSyncRootPath() const
{
    const boost::shared_ptr<DataStore> store = getDataStore();
    return store ? store->getBasePath() / "Sync" : boost::filesystem::path();
}

// Tells whether a run has left data to replay. Subfolders count and plain files directly in the
// root do not. An empty path, which getSyncRootPath gives without a data store, means no data.
bool SyncControllerImpl::isSyncDataPresent(const boost::filesystem::path& syncRoot)
{
    if (syncRoot.empty()) {
        return false;
    }
    // Makes the root first if need be, since a directory_iterator on a missing folder throws.
    // Asking this question can therefore create the folder.
    Zyr::filesystem::create_private_directories(syncRoot);
    for (boost::filesystem::directory_iterator it(syncRoot), end; it != end; ++it) {
        if (boost::filesystem::is_directory(it->status())) {
            return true;
        }
    }
    return false;
}

std::string SyncControllerImpl::getRebuildMessage(RebuildReason reason)
{
    const auto found = rebuildReasonMessages.find(reason);
    if (found != rebuildReasonMessages.end()) {
        return found->second;
    }
    ZYR_ERROR(kSyncControllerChannel, "No message in rebuildReasonMessages for reason {0}", static_cast<int>(reason));
    // at throws for a missing key, so the entry for Unspecified has to stay in the map.
    return rebuildReasonMessages.at(RebuildReason::Unspecified);
}

// --- The hooks of the states.

void SyncControllerImpl::writeWasSyncingFlag()
{
    const boost::filesystem::path marker = DataPaths::getConfigPath() / WAS_SYNCING_FLAG;
    // The mode given to open applies just when the file is created; the fchmod that follows gives
    // a marker left from earlier the same permissions. When the file cannot be opened the sync
    // goes on without a marker.
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    ::fchmod(fd, 0600);
    // The result is not checked, because it is the existence of the marker that counts and not its
    // content.
    [[maybe_unused]] const ssize_t written = ::write(fd, " ", 1);
    ::close(fd);
}

void SyncControllerImpl::syncing()
{
    // The flags are set ahead of the code that may throw, so they are right even when the marker
    // cannot be written. Clearing needsRetry_ here means that a failure counts for the sync it
    // happened in and not for the one after.
    needsRetry_ = false;
    // notSyncing deletes the marker when this is set. Until a sync has begun here, a marker found
    // on disk is thus left alone.
    syncStarted_ = true;
    syncRequestedFlag_ = false;
    // Covers the marker and the log lines about the last sync. An exception there is logged, and
    // the tracker below is still set up.
    try {
        writeWasSyncingFlag();
        const boost::shared_ptr<Server> server = getServer();
        const ServerConfigPtr config = server ? server->getConfig() : ServerConfigPtr();
        const LoginStatePtr state = config ? config->getLoginState() : LoginStatePtr();
        if (state) {
            if (const std::optional<std::int64_t> since = state->getTimeSinceLastFullSyncCompleted()) {
                ZYR_DEBUG(kSyncControllerImplChannel, "Last full sync: {0}",
                          Time::formatDuration(Time::Milliseconds(*since)));
            } else {
                ZYR_DEBUG(kSyncControllerImplChannel, "Never synced before");
            }
        }
    } catch (...) {
        ZYR_LOG_EXCEPTION(kSyncControllerImplChannel, "Could not create WAS_SYNCING_FLAG");
    }
    const auto tracker = boost::make_shared<ProgressTracker>(kTrackerName);
    const auto starting = syncControllerItemStage("Starting up", ProgressStage::Processing);
    tracker->addStage(starting);
    tracker->gotoStage(starting);
    {
        // The tracker is published after its first stage has been added and entered, so a reader
        // on another thread does not get one without a stage. The status event follows the
        // publication, because its listeners may ask for the tracker.
        std::lock_guard<std::mutex> lock(membersMutex_);
        progressTracker_ = tracker;
        startingStage_ = starting;
    }
    sendStatusChangedEvent();
}

// Sets up a new tracker and leaves the check itself to a worker thread, so that the machine's
// thread is not held up by verifyIndex. The answer comes back as one of three events: the check
// failed, it passed, or it passed and a sync is to follow.
void SyncControllerImpl::verifyingIndexOnEntry()
{
    const auto tracker = boost::make_shared<ProgressTracker>(kTrackerName);
    const auto stage = boost::make_shared<ProgressStage>("Verifying", ProgressStage::Processing);
    stage->setStageProgress(0.1f);
    tracker->addStage(stage);
    tracker->gotoStage(stage);
    {
        std::lock_guard<std::mutex> lock(membersMutex_);
        progressTracker_ = tracker;
    }
    sendStatusChangedEvent();
    const SyncControllerImplPtr self = shared_from_this();
    WorkQueue::sharedInstance().performOnWorkerThread([self, stage] {
        const boost::shared_ptr<DataStore> store = self->getDataStore();
        // Nothing can be checked without a data store, and the result counts as passed, since the
        // machine stays in VerifyingIndex until some outcome arrives.
        if (!store) {
            ZYR_ERROR(kSyncControllerChannel, "Skipping index verification as could not get datastore");
            self->queueEvent(boost::make_shared<SyncEvents::IndexVerificationPassed>(), true);
            return;
        }
        const bool sound = store->verifyIndex();
        stage->setStageProgress(1.0f);
        if (!sound) {
            self->queueEvent(boost::make_shared<SyncEvents::IndexVerificationFailedEvent>(), true);
            return;
        }
        const boost::shared_ptr<Server> server = self->getServer();
        // A sound index leads straight into a sync when the server has scheduled syncs enabled;
        // with no server, or with them disabled, the machine hears just that the check passed.
        if (server && server->isScheduledSyncEnabled()) {
            self->queueEvent(boost::make_shared<SyncEvents::IndexVerificationPassedContinueWithSync>(), true);
        } else {
            self->queueEvent(boost::make_shared<SyncEvents::IndexVerificationPassed>(), true);
        }
    });
}

void SyncControllerImpl::rebuildingIndexOnEntry(RebuildReason reason)
{
    const auto stage = boost::make_shared<ProgressStage>("Rebuilding", ProgressStage::Processing);
    stage->setStageProgress(0.1f);
    // The stage is added to the tracker in place, usually the one from the verification, and is
    // skipped if there is none. The worker gets the stage either way, so a rebuild does not depend
    // on a tracker.
    if (const boost::shared_ptr<ProgressTracker> tracker = getProgressTracker()) {
        tracker->addStage(stage);
        tracker->gotoStage(stage);
    }
    sendStatusChangedEvent();
    const SyncControllerImplPtr self = shared_from_this();
    WorkQueue::sharedInstance().performOnWorkerThread(
        [self, stage, reason] { self->confirmAndRebuildIndex(stage, reason); });
}

// Asks the user and, after a yes, rebuilds the index. It waits for the answer to the dialog, and
// for that reason runs on a worker thread and must not be called on the machine's.
void SyncControllerImpl::confirmAndRebuildIndex(const boost::shared_ptr<ProgressStage>& stage, RebuildReason reason)
{
    const std::string question = getRebuildMessage(reason);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Dialogs::DialogResult answer = getApp()->showDialog(true, question, "Rebuild index",
                                                              Dialogs::DialogButtons::YesNo,
                                                              Dialogs::DialogStyle::Question);
    if (answer == Dialogs::DialogResult::Yes) {
        if (const boost::shared_ptr<DataStore> store = getDataStore()) {
            // The machine waits for IndexRebuildComplete whatever the rebuild
            // did.
            try {
                store->rebuildIndex(stage);
            } catch (...) {
                ZYR_LOG_EXCEPTION(kSyncControllerChannel, "Unexpected exception rebuilding the index");
            }
        }
    } else {
        ZYR_WARN(kSyncControllerChannel, "Index needed rebuilding but user said no, not rebuilding.");
    }
    stage->setStageProgress(1.0f);
    // Reached after a yes, a no, a missing data store or a rebuild that threw. In each case the
    // machine gets the event that takes it out of RebuildingIndex.
    queueEvent(boost::make_shared<SyncEvents::IndexRebuildComplete>(), true);
}

// Puts things back after a sync and decides what comes next. The marker and tracker are gone
// before the status event goes out, so its listeners find the idle state, and the new request
// comes last so that this clean-up cannot undo what the next sync sets up.
void SyncControllerImpl::notSyncing()
{
    getApp()->setIdleTimerEnabled(true);
    // The marker belongs to a sync begun by this controller; the removal ignores errors, as the
    // file may not exist.
    if (syncStarted_) {
        boost::system::error_code ignored;
        boost::filesystem::remove(DataPaths::getConfigPath() / WAS_SYNCING_FLAG, ignored);
    }
    {
        std::lock_guard<std::mutex> lock(membersMutex_);
        progressTracker_.reset();
        startingStage_.reset();
    }
    syncControllerReturnFreedMemory();
    sendStatusChangedEvent();
    // needsRetry_ stays set here and is cleared by syncing when the retry begins. A failed online
    // pass with no retry left goes back to the normal schedule.
    if (needsRetry_ && retryAllowed()) {
        syncRequested(false);
    } else {
        scheduleNextSync();
    }
}

// Replays one folder of sync data per call. The machine calls it as a hook, and syncIndexDone
// calls it again after a run, until no folder is left and OfflineDataProcessed is queued.
void SyncControllerImpl::startOffline()
{
    Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__, "isSyncInProgress()", isSyncInProgress());
    const boost::shared_ptr<DataStore> store = getDataStore();
    if (!store) {
        return;
    }
    const boost::filesystem::path root = getSyncRootPath();
    if (!isSyncDataPresent(root)) {
        queueEvent(boost::make_shared<SyncEvents::OfflineDataProcessed>(), true);
        return;
    }
    boost::filesystem::path folder;
    // Takes the first subfolder found. The order of a directory_iterator is not specified, so
    // nothing may depend on which folder is replayed first.
    for (boost::filesystem::directory_iterator it(root), end; it != end; ++it) {
        if (boost::filesystem::is_directory(it->status())) {
            folder = it->path();
            break;
        }
    }
    const auto run = boost::make_shared<SyncIndexStale>(folder, shared_from_this(), store);
    // Recorded before it starts: its end may come at once on another thread.
    {
        std::lock_guard<std::mutex> lock(membersMutex_);
        currentSyncIndex_ = run;
    }
    run->startSync();
    sendStatusChangedEvent();
}

// Probes the server and lets serverVerifyClose judge the result once the probe has closed. Without
// a server or a probe the sync is aborted at once, as no close would ever arrive to move the
// machine on.
void SyncControllerImpl::verifyingServer()
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        ZYR_ERROR(kSyncControllerChannel, "Couldn't get a ref to the server {0}", "");
        queueEvent(boost::make_shared<SyncEvents::AbortSync>(), true);
        return;
    }
    // Counted before the probe, so that retryAllowed in serverVerifyClose already takes this
    // attempt into account.
    ++retryCount_;
    const boost::shared_ptr<AuthTokenController> tokens = server->getMiddlewareTokenController();
    // While offline with a login under way, no probe is sent and this sync ends.
    if (!server->isOnline() && tokens && tokens->isLoggingIn()) {
        queueEvent(boost::make_shared<SyncEvents::AbortSync>(), true);
        return;
    }
    const RequestPtr probe = server->probeIsOnline();
    if (!probe) {
        queueEvent(boost::make_shared<SyncEvents::AbortSync>(), true);
        return;
    }
    // The probe may be one already running, or close before the slot is
    // connected: whichever sees the close first reports it, once.
    const SyncControllerImplPtr self = shared_from_this();
    const auto reported = std::make_shared<std::atomic<bool>>(false);
    // A sync that ended while its check ran must not hand the check's
    // result to the next sync, which would take it as its own and abort.
    const std::uint64_t check = ++serverChecks_;
    const auto report = [self, server, reported, check] {
        if (!reported->exchange(true)) {
            self->runOnMachineThread([server, check](SyncControllerImpl& controller) {
                // Both tests are needed. If check 4 closes while check 5 runs, the state is
                // VerifyingServer again and just the number shows that the report is old. If the
                // sync of check 4 ended and no new check began, the number still matches and the
                // state gives it away.
                if (check != controller.serverChecks_.load()
                    || controller.stateMachine_.state() != SyncState::VerifyingServer) {
                    ZYR_WARN(kSyncControllerChannel, "The server check of a sync that has ended closed; ignored");
                    return;
                }
                controller.serverVerifyClose(server);
            });
        }
    };
    if (probe->hasClosed()) {
        report();
        return;
    }
    probe->getSignals().closed.connect([report](const RequestPtr&) { report(); });
    // Asked a second time because the probe may close after the first test and before the slot is
    // connected, in which case the slot would not fire. If both see the close, the exchange in
    // report lets one through.
    if (probe->hasClosed()) {
        report();
    }
}

// Starts sending the queued batches. The outcome arrives later through ackQueueEmptied or
// ackQueueFailed, which the queue calls.
void SyncControllerImpl::sendingAcks()
{
    // With nothing to send the queue is not started and would report nothing, so the event that
    // ends the phase is queued here. A missing queue is treated the same way.
    if (!ackQueue_ || ackQueue_->empty()) {
        queueEvent(boost::make_shared<SyncEvents::AcksSent>(), true);
        return;
    }
    const auto stage = syncControllerItemStage(" Sending sync data", ProgressStage::Upload);
    if (const boost::shared_ptr<ProgressTracker> tracker = getProgressTracker()) {
        tracker->addStage(stage);
        tracker->gotoStage(stage);
    }
    ackQueue_->sendQueue();
}

void SyncControllerImpl::sendingUploads()
{
    const auto manager = boost::make_shared<UploadSyncManager>(shared_from_this(), getDataStore());
    {
        // Stored before start, so that a status query made as soon as uploads begin finds this
        // manager. It stays after the phase, until the next sync puts another in its place.
        std::lock_guard<std::mutex> lock(membersMutex_);
        uploadSyncManager_ = manager;
    }
    manager->start();
}

void SyncControllerImpl::syncingLibraries()
{
    if (const boost::shared_ptr<DataStore> store = getDataStore()) {
        // The libraries get the controller itself, through which librariesDone or librariesFailed
        // reports the end of the phase.
        store->getSyncLibraries()->sync(shared_from_this());
    }
}

void SyncControllerImpl::startOnline()
{
    Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__, "isSyncInProgress()", isSyncInProgress());
    const boost::shared_ptr<DataStore> store = getDataStore();
    if (!store) {
        return;
    }
    // The random name gives the run a folder of its own beside leftovers of earlier ones. It lies
    // under the root that startOffline searches, so data left there by an interrupted run can be
    // replayed in a later sync.
    const auto run =
        boost::make_shared<SyncIndexFresh>(getSyncRootPath() / UUID::makeRandom().toString(), shared_from_this(), store);
    {
        // Recorded before startSync: syncIndexDone ignores a run that is not the current one, so a
        // run that ended very quickly would otherwise go unheard.
        std::lock_guard<std::mutex> lock(membersMutex_);
        currentSyncIndex_ = run;
    }
    run->startSync();
    sendStatusChangedEvent();
    if (const boost::shared_ptr<DownloadQueue> downloads = store->getDownloadQueue()) {
        const boost::shared_ptr<ItemProgressStage> stage = downloads->getProgress();
        if (stage) {
            // The download queue keeps its stage between syncs. One standing at exactly 1.0 has
            // finished its earlier work and is set back to zero, while one partly done, say at
            // 0.4, keeps its count.
            if (stage->getStageProgress() == 1.0f) {
                stage->reset(0, 0);
            }
            if (const boost::shared_ptr<ProgressTracker> tracker = getProgressTracker()) {
                // The stage is added but not entered: downloads show in the tracker during the
                // online pass, and startBinaryData makes the stage the current one.
                tracker->addStage(stage);
            }
        }
    }
}

// Begins the document stage by restarting the downloads. It ends when noBinaryDataLeft or
// binaryDataFailed is reported while the machine is still in BinaryData.
void SyncControllerImpl::startBinaryData()
{
    const boost::shared_ptr<DataStore> store = getDataStore();
    const boost::shared_ptr<DownloadQueue> downloads = store ? store->getDownloadQueue() : DownloadQueuePtr();
    if (!downloads) {
        return;
    }
    // The online pass's change lists and node updates are gone.
    syncControllerReturnFreedMemory();
    downloads->restartDownloads();
    const boost::shared_ptr<ItemProgressStage> stage = downloads->getProgress();
    const boost::shared_ptr<ProgressTracker> tracker = getProgressTracker();
    if (stage && tracker) {
        tracker->addStage(stage);
        tracker->gotoStage(stage);
    }
}
