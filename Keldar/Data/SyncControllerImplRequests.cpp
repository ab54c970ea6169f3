// Sync requests, the sync timer, retries and sync blockers.

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Data/SyncBlocker.h"
#include "Keldar/Data/SyncControllerImpl.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/Data/SyncIndex.h"
#include "Keldar/Server/Server.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Task/Scheduler.h"

#include <boost/make_shared.hpp>

namespace {

const char* const kSyncRequestsChannel = "SyncController";

// The timer task: holds the server weakly and nothing else, so a pending
// timer keeps no server, data store or controller alive.
class ScheduleSync : public HasServerRef {
public:
    explicit ScheduleSync(const boost::shared_ptr<Server>& server) : HasServerRef(server) {}

    void operator()() const
    {
        const boost::shared_ptr<Server> server = getServer();
        if (!server || !server->isDataStoreAvailable() || !server->isScheduledSyncEnabled()) {
            return;
        }
        boost::shared_ptr<SyncController> controller;
        try {
            const boost::shared_ptr<DataStore> store = server->getDataStore();
            controller = store ? store->getSyncController() : boost::shared_ptr<SyncController>();
        } catch (...) {
            // A store without a controller: no timer syncs.
            return;
        }
        // A running sync is left alone: in a state such as SendingUploads, the timer's request
        // would be kept through needsRetry_ as if someone had asked for one more sync.
        if (controller && controller->canRequestSync() && !controller->isSyncInProgress()) {
            controller->syncRequested(SyncController::Scheduled());
        }
    }
};

} // namespace

void SyncControllerImpl::syncRequested(bool forgetDownloadFailures)
{
    if (const boost::shared_ptr<Server> server = getServer()) {
        server->checkDeviceStatus();
    }
    const bool canRequest = canRequestSync();
    if (!canRequest && keepsRequestsForLater(getState())) {
        // Nothing can end this step from outside (the replay, the uploads,
        // the index checks): the request is kept for after the sync.
        ZYR_DEBUG(kSyncRequestsChannel, "Sync requested in state {0}; it follows the running sync",
                  static_cast<int>(getState()));
        enqueueNewSync();
        return;
    }
    if (!canRequest) {
        ZYR_WARN(kSyncRequestsChannel, "syncRequested() when canRequestSync == {0}", canRequest);
        queueEvent(boost::make_shared<SyncEvents::SyncCancelled>(), true);
        return;
    }
    // From here on the request counts as accepted even if a blocker stops it below: the schedule,
    // which vetoSync() may have turned off, is on again, and the retry count starts from zero.
    scheduleEnabled_ = true;
    retryCount_ = 0;
    const std::int32_t blocked = syncBlocked_.load();
    // needsRetry_ is left as it is, so a blocked request is not remembered by itself; the last
    // blocker to go starts a sync only if a retry was already due.
    if (blocked != 0) {
        ZYR_DEBUG(kSyncRequestsChannel, "Skipping sync because syncBlocked == {0}", blocked);
        queueEvent(boost::make_shared<SyncEvents::SyncCancelled>(), true);
        return;
    }
    // Done after the refusals above, so a cancelled request leaves the failure count that the
    // status shows unchanged.
    if (forgetDownloadFailures) {
        if (const boost::shared_ptr<DataStore> store = getDataStore()) {
            if (const boost::shared_ptr<DownloadQueue> downloads = store->getDownloadQueue()) {
                downloads->forgetFailures();
            }
        }
    }
    queueEvent(boost::make_shared<SyncEvents::SyncWasRequested>(), true);
}

bool SyncControllerImpl::keepsRequestsForLater(SyncState state)
{
    switch (state) {
    case SyncState::VerifyingIndex:
    case SyncState::RebuildingIndex:
    case SyncState::SyncingOffline:
    case SyncState::SendingUploads:
        return true;
    // A state not listed here, a newly added one included, has its request answered with
    // SyncCancelled when canRequestSync() is false.
    default:
        return false;
    }
}

void SyncControllerImpl::syncRequested(Scheduled)
{
    const Time::SteadyTimePoint now = steadyNow();
    // With a 60 s interval, for example, arming at 0 s and again at 20 s makes the due time 80 s,
    // so the task that fires at 60 s returns and the one at 80 s goes on.
    if (now.time_since_epoch().count() < nextScheduledSyncTime_.load()) {
        // Armed before the last scheduleNextSync: a later task is due.
        return;
    }
    const Time::SteadyTimePoint last{Time::SteadyDuration(lastScheduledSyncTime_.load())};
    // In the background, strictly more than BackgroundThrottle must have passed since the last
    // scheduled sync that was let through. Each arming is for one task, so the timer is armed
    // again here or the schedule would stop.
    if (applicationIsBackgrounded() && !(last + BackgroundThrottle < now)) {
        scheduleNextSync();
        return;
    }
    lastScheduledSyncTime_ = now.time_since_epoch().count();
    syncRequested(false);
}

void SyncControllerImpl::scheduleNextSync()
{
    if (!isScheduleEnabled()) {
        return;
    }
    // Set first: a task of an earlier arming that runs meanwhile is ignored.
    nextScheduledSyncTime_ = (steadyNow() + ScheduleInterval).time_since_epoch().count();
    const ScheduleSync task(getServer());
    scheduler().in(ScheduleInterval, [task] { task(); });
}

void SyncControllerImpl::setScheduleEnabled(bool enabled)
{
    scheduleEnabled_ = enabled;
}

bool SyncControllerImpl::isScheduleEnabled() const
{
    return scheduleEnabled_.load();
}

void SyncControllerImpl::requestNewSync()
{
    if (canRequestSync()) {
        syncRequested(false);
        return;
    }
    boost::shared_ptr<SyncIndex> run;
    {
        // Only the pointer is copied under the lock. cancel() may end operations of the run in
        // this thread, so it is called without membersMutex_.
        std::lock_guard<std::mutex> lock(membersMutex_);
        run = currentSyncIndex_;
    }
    if (run) {
        run->cancel();
    }
    enqueueNewSync();
}

void SyncControllerImpl::enqueueNewSync()
{
    // The count is cleared before the flag is set, so a thread that sees the flag set here also
    // finds the count cleared.
    retryCount_ = 0;
    needsRetry_ = true;
}

void SyncControllerImpl::setNeedsRetry(bool needsRetry)
{
    needsRetry_.exchange(needsRetry);
}

bool SyncControllerImpl::retryAllowed() const
{
    // The limit itself still passes: with MaxRetries at 3, the counts 0 to 3 are allowed and 4 is
    // not.
    return retryCount_.load() <= MaxRetries;
}

boost::shared_ptr<SyncBlocker> SyncControllerImpl::makeSyncBlocker()
{
    return boost::make_shared<SyncBlocker>(shared_from_this());
}

void SyncControllerImpl::incrementSyncBlocked()
{
    ++syncBlocked_;
}

void SyncControllerImpl::decrementSyncBlocked()
{
    // Only the decrement that reaches zero goes on: with two blockers, the first to go takes 2 to
    // 1 and does nothing, the second starts the sync that is owed. syncRequested() then makes its
    // own checks again.
    if (--syncBlocked_ == 0 && needsRetry_ && retryAllowed()) {
        syncRequested(false);
    }
}

Scheduler& SyncControllerImpl::scheduler() const
{
    return scheduler_ ? *scheduler_ : Scheduler::sharedInstance();
}

bool SyncControllerImpl::applicationIsBackgrounded() const
{
    return getApp()->isBackgrounded();
}
