// The sync status the user interface asks for: computed on demand from the
// machine's flags, the tracker, the server session, the last full sync in
// the server's LoginState and the download queue; nothing is cached.

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/DeviceInfo.h"
#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Data/SyncAckQueue.h"
#include "Keldar/Data/SyncControllerImpl.h"
#include "Keldar/Interface/ItemProgressStage.h"
#include "Keldar/Interface/ProgressTracker.h"
#include "Keldar/LoginState.h"
#include "Keldar/Server/Server.h"
#include "Keldar/ServerConfig.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"

#include <boost/make_shared.hpp>
#include <fmt/format.h>

#include <cmath>

namespace {

const char* const kSyncStatusImplChannel = "SyncControllerImpl";

constexpr std::int64_t kMillisPerDay = 86'400'000;
// At most one day after 1970 counts as never synced.
constexpr std::int64_t kNeverSyncedBelowMillis = 86'400'001;
constexpr std::int64_t kRecentSyncMillis = 300'000;
constexpr double kWarningDays = 5.0;
constexpr std::int64_t kMoreThanAYearDays = 366;

// The tracker's current stage, or none for an empty tracker.
ProgressStageConstPtr syncStatusCurrentStage(const boost::shared_ptr<ProgressTracker>& tracker)
{
    // The list is checked first so that getCurrentStage() is not asked of a tracker with no
    // stages. Callers may take a non-null result as proof that the tracker exists.
    if (!tracker || tracker->getStages().empty()) {
        return {};
    }
    return tracker->getCurrentStage();
}

} // namespace

// Gives 0 when the server, its config or the login state is missing. The callers then read it as
// never synced and, in days, as more than a year.
std::int64_t SyncControllerImpl::getLastFullSyncMillis()
{
    const boost::shared_ptr<Server> server = getServer();
    const ServerConfigPtr config = server ? server->getConfig() : ServerConfigPtr();
    const LoginStatePtr state = config ? config->getLoginState() : LoginStatePtr();
    return state ? state->getLastFullSyncCompleted() : 0;
}

bool SyncControllerImpl::getHasNeverSynced()
{
    return getLastFullSyncMillis() < kNeverSyncedBelowMillis;
}

bool SyncControllerImpl::getLastFullSyncWasToday()
{
    return getLastFullSyncMillis() > Time::startOfTodayAsGMTMillis();
}

bool SyncControllerImpl::getLastFullSyncWasInLast5Mins()
{
    return Time::detail::getSystemCurrentTimeMillis() - getLastFullSyncMillis() < kRecentSyncMillis;
}

// The result keeps its fraction, so 36 hours give 1.5. The comparisons with 1.0 and kWarningDays
// rely on that; the formatted text cuts it off.
double SyncControllerImpl::getDaysSinceLastFullSync()
{
    return static_cast<double>(Time::detail::getSystemCurrentTimeMillis() - getLastFullSyncMillis())
           / static_cast<double>(kMillisPerDay);
}

bool SyncControllerImpl::getLastFullSyncDaysOverWarningLimit()
{
    return getDaysSinceLastFullSync() > kWarningDays;
}

std::string SyncControllerImpl::getDaysSinceLastFullSyncFormatted()
{
    // Whole days, cut off and shown as at least one: 0.3 gives "1 day", 2.9 gives "2 days", 365.9
    // gives "365 days" and 366.0 gives "more than a year".
    const auto days = static_cast<std::int64_t>(std::trunc(getDaysSinceLastFullSync()));
    const std::int64_t shown = std::max<std::int64_t>(days, 1);
    if (shown >= kMoreThanAYearDays) {
        return "more than a year";
    }
    return fmt::format("{0} {1}", shown, days <= 1 ? "day" : "days");
}

std::string SyncControllerImpl::getLastFullSyncTimeFormatted()
{
    const Time::UTCTimePoint at{std::chrono::microseconds(getLastFullSyncMillis() * 1000)};
    return Time::toString(at, "%I:%M %p");
}

std::int32_t SyncControllerImpl::getFailedDocumentCount()
{
    const boost::shared_ptr<DataStore> store = getDataStore();
    const boost::shared_ptr<DownloadQueue> downloads = store ? store->getDownloadQueue() : DownloadQueuePtr();
    return downloads ? static_cast<std::int32_t>(downloads->getFailureCount()) : 0;
}

// A missing server or an exception means offline here, but not safe mode in getIsSafeMode(), so
// the description then falls to the reconnecting or offline texts.
bool SyncControllerImpl::getIsOffline()
{
    try {
        const boost::shared_ptr<Server> server = getServer();
        return !server || !server->isOnline();
    } catch (...) {
        ZYR_DEBUG(kSyncStatusImplChannel, "Error getting server online status, assuming not online");
        return true;
    }
}

bool SyncControllerImpl::getIsSafeMode()
{
    try {
        const boost::shared_ptr<Server> server = getServer();
        return server && server->isInSafeMode();
    } catch (...) {
        ZYR_DEBUG(kSyncStatusImplChannel, "Error getting server safe mode status, assuming not in safe mode");
        return false;
    }
}

bool SyncControllerImpl::isTryingToReconnect()
{
    return getIsOffline() && isSyncRequestedOrInProgress();
}

// One thing still owed is enough for false: a pending retry, acknowledgements waiting during a
// sync, data left under the sync root, no completed sync since coming online, or failed downloads.
// The age of the last sync plays no part; isUpToDate() adds that.
bool SyncControllerImpl::isClientUpToDateWithServer()
{
    if (needsRetry_) {
        return false;
    }
    // Without an acknowledgement queue nothing waits to be acknowledged.
    if (isSyncInProgress() && ackQueue_ && !ackQueue_->empty()) {
        return false;
    }
    if (isSyncDataPresent(getSyncRootPath())) {
        return false;
    }
    const boost::shared_ptr<Server> server = getServer();
    const ServerConfigPtr config = server ? server->getConfig() : ServerConfigPtr();
    const LoginStatePtr state = config ? config->getLoginState() : LoginStatePtr();
    // Without a login state this test is passed over, so its absence alone does not make the
    // client out of date.
    if (state && !state->isSyncCompletedSinceLastCameOnline()) {
        return false;
    }
    return getFailedDocumentCount() == 0;
}

bool SyncControllerImpl::isUpToDate()
{
    // With the schedule off, as after vetoSync(), this stays false even right after a full sync,
    // and the description can at best show the time of that sync.
    return isClientUpToDateWithServer() && getLastFullSyncWasInLast5Mins() && isScheduleEnabled();
}

bool SyncControllerImpl::progressBarShouldShow()
{
    const boost::shared_ptr<ProgressTracker> tracker = getProgressTracker();
    // Progress must be above zero: a stage at 0.0 shows no bar, and a sync running online is then
    // described by the general syncing text instead of its stage name.
    return syncStatusCurrentStage(tracker) && tracker->getOverallProgress() > 0.0f;
}

bool SyncControllerImpl::syncSpinnerShouldAnimate()
{
    if (isSyncRequestedOrInProgress()) {
        return true;
    }
    const boost::shared_ptr<ProgressTracker> tracker = getProgressTracker();
    const ProgressStageConstPtr stage = syncStatusCurrentStage(tracker);
    // A Processing stage animates even at full progress; other stages stop at 1.0 unless a sync is
    // requested or running.
    if (stage && stage->getType() == ProgressStage::Processing) {
        return true;
    }
    if (syncRequestedFlag_ || isTryingToReconnect()) {
        return true;
    }
    if (stage) {
        return tracker->getOverallProgress() < 1.0f;
    }
    return false;
}

// The branches stand in order of priority and the first that fits wins, so moving one changes what
// users see. A reconnect comes before all others; safe mode hides a running sync only if the last
// full sync was today.
boost::shared_ptr<SyncDescription> SyncControllerImpl::getSyncStateDescription()
{
    const bool offline = getIsOffline();
    const bool safe = getIsSafeMode();
    const bool today = getLastFullSyncWasToday();
    const bool syncing = isSyncRequestedOrInProgress();
    const bool current = isClientUpToDateWithServer();
    const boost::shared_ptr<ProgressTracker> tracker = getProgressTracker();

    auto result = boost::make_shared<SyncDescription>();
    result->warning = SyncDescription::None;
    result->progressBarShouldShow = progressBarShouldShow();
    result->offline = offline;
    result->progressTracker = tracker;
    result->isSyncing = syncing;
    result->hasNeverSynced = getHasNeverSynced();

    const auto set = [&result](std::string text, SyncDescription::SyncWarning warning) {
        result->description = std::move(text);
        result->warning = warning;
    };
    // While offline outside safe mode, a last sync earlier today gives a mild "Offline Mode", one
    // yesterday but 20 hours ago a severe one, and one 30 hours ago "Offline, last full sync 1 day
    // ago". If there was never a sync, no age is shown.
    const bool offlineNotSafe = offline && !safe;
    if (isTryingToReconnect()) {
        set("Reconnecting\u2026", SyncDescription::Mild);
    } else if (offlineNotSafe && today) {
        set("Offline Mode", SyncDescription::Mild);
    } else if (offlineNotSafe && (result->hasNeverSynced || getDaysSinceLastFullSync() < 1.0)) {
        set("Offline Mode", SyncDescription::Severe);
    } else if (offlineNotSafe) {
        set(fmt::format("Offline, last full sync {0} ago", getDaysSinceLastFullSyncFormatted()),
            SyncDescription::Severe);
    } else if (safe && today) {
        set("Safe Mode", SyncDescription::Severe);
    } else if (syncing && !result->progressBarShouldShow) {
        set("Syncing\u2026", SyncDescription::None);
    } else if (syncing) {
        const ProgressStageConstPtr stage = syncStatusCurrentStage(tracker);
        set(stage ? stage->getName() : std::string(), SyncDescription::None);
    } else if (isUpToDate()) {
        set("Up to date", SyncDescription::None);
        // Only this branch sets the flag. A client that owes nothing but last synced 10 minutes
        // ago goes on to the branches below and gets the time of that sync if it was today.
        result->upToDate = true;
    } else if (result->hasNeverSynced) {
        set("", SyncDescription::None);
    } else if (!current) {
        set(fmt::format("{0} are out of date", DeviceInfo::sharedInstance().isVelmorForms() ? "Forms" : "Documents"),
            SyncDescription::Severe);
    } else if (getLastFullSyncDaysOverWarningLimit()) {
        set("Not up to date", SyncDescription::Severe);
    } else if (today) {
        set(fmt::format("Last full sync {0}", getLastFullSyncTimeFormatted()), SyncDescription::None);
    } else {
        set(fmt::format("Last full sync {0} ago", getDaysSinceLastFullSyncFormatted()), SyncDescription::Severe);
    }
    return result;
}

// Looks at three sources in turn: the current download, the tracker's stage, and last whether a
// sync is requested or running. The preset "Finished" survives only if none of them has anything
// to report.
boost::shared_ptr<SyncStateDetail> SyncControllerImpl::getSyncStateDetail()
{
    auto detail = boost::make_shared<SyncStateDetail>();
    detail->description = "Finished";
    const boost::shared_ptr<DataStore> store = getDataStore();
    const boost::shared_ptr<DownloadQueue> downloads = store ? store->getDownloadQueue() : DownloadQueuePtr();
    if (const boost::shared_ptr<ItemProgressStage> stage =
            downloads ? downloads->getCurrentRequestProgress() : boost::shared_ptr<ItemProgressStage>()) {
        // With no known total the progress and the size text are left unset, so no "(0 of 0)" is
        // formatted.
        if (stage->getTotalItems() > 0) {
            detail->stageProgress = stage->getStageProgress();
            const auto sizes = stage->getFormattedSizePair();
            detail->downloadSizeInfoFormatted = fmt::format("({0} of {1})", sizes.first, sizes.second);
        }
        // The progress and the item come from two calls, so the item may be gone by the second; a
        // missing item or an empty name gives "Downloading".
        const DownloadQueueItemPtr item = downloads->getCurrentlyRequestedItem();
        detail->description = item && !item->getFilename().empty() ? item->getFilename() : "Downloading";
        detail->downloading = true;
        return detail;
    }
    if (const ProgressStageConstPtr stage = syncStatusCurrentStage(getProgressTracker())) {
        detail->description = stage->getName();
        return detail;
    }
    if (isSyncRequestedOrInProgress()) {
        detail->description = "Syncing";
    } else {
        detail->complete = true;
    }
    return detail;
}
