// The sync controller over doubles of the data store and the server
// session: the machine's phases are scripted (each reports success unless a
// test holds or breaks it) so that requests, the timer, blockers, unhandled
// events, hook failures, the rebuild question and the status texts can be
// driven exactly. The real phases run end to end in the platform tests.

#include "Keldar/Data/DownloadQueueItem.h"
#include "Keldar/Data/SyncBlocker.h"
#include "Keldar/Data/SyncControllerImpl.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/Data/tests/SyncTrackerExpectations.h"
#include "Keldar/Interface/ItemProgressStage.h"
#include "Keldar/Interface/ProgressTracker.h"
#include "Keldar/Interface/tests/DialogTestResponder.h"
#include "Keldar/LoginState.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "Ostrum/Time.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

// One id for all the fixture's subscriptions, so that a single unsubscribe removes them together.
constexpr HandlerId kSyncEventsHandlerId = 48048;
constexpr std::int64_t kDayMillis = 86'400'000;

// A store whose index the test can declare broken. The fields are atomic because the controller
// may use them from other threads than the test's.
class VerifyingStore : public FakeDataStore {
public:
    bool verifyIndex() override { return sound.load(); }
    void rebuildIndex(boost::shared_ptr<ProgressStage>) override
    {
        // Counted before the throw, so a rebuild that fails still counts as one attempt.
        ++rebuilds;
        if (rebuildThrows) {
            throw std::runtime_error("index folder is read-only");
        }
    }

    std::atomic<bool> sound{true};
    std::atomic<bool> rebuildThrows{false};
    std::atomic<int> rebuilds{0};
};

// The real controller whose server, upload, library, online and download
// phases report success at once, unless a test holds a phase (it then
// reports nothing) or makes one throw once.
class ScriptedController : public SyncControllerImpl {
public:
    using SyncControllerImpl::SyncControllerImpl;

    // This phase, sending the acknowledgements, the two index phases and the end of a sync go on
    // to the real code; the others just report success. Either way they pass through phase(),
    // where a test can step in.
    void startOffline() override { phase("startOffline", [this] { SyncControllerImpl::startOffline(); }); }
    void verifyingServer() override
    {
        phase("verifyingServer", [this] { queueEvent(boost::make_shared<SyncEvents::ServerVerified>(), true); });
    }
    void sendingAcks() override { phase("sendingAcks", [this] { SyncControllerImpl::sendingAcks(); }); }
    void sendingUploads() override { phase("sendingUploads", [this] { uploadsDone(); }); }
    void syncingLibraries() override { phase("syncingLibraries", [this] { librariesDone(); }); }
    void startOnline() override
    {
        phase("startOnline", [this] { queueEvent(boost::make_shared<SyncEvents::OnlineSyncDone>(), true); });
    }
    void startBinaryData() override { phase("startBinaryData", [this] { noBinaryDataLeft(); }); }
    void verifyingIndexOnEntry() override
    {
        phase("verifyingIndexOnEntry", [this] { SyncControllerImpl::verifyingIndexOnEntry(); });
    }
    void rebuildingIndexOnEntry(RebuildReason reason) override
    {
        phase("rebuildingIndexOnEntry", [this, reason] { SyncControllerImpl::rebuildingIndexOnEntry(reason); });
    }
    void notSyncing() override
    {
        // Counted even when the hook throws: the state was reached.
        struct Count {
            // Grows when the hook has returned or thrown, which is later than the change of state.
            // Waiting for `ends` therefore also waits for what the hook does, while waiting for
            // NotSyncing alone doesn't.
            std::atomic<int>& ends;
            ~Count() { ++ends; }
        } count{ends};
        phase("notSyncing", [this] { SyncControllerImpl::notSyncing(); });
    }

    // Works on the next entry into the phase. The machine then stays in that state until the test
    // reports the outcome itself.
    void hold(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.insert(name);
    }
    // Lets later entries through but doesn't run the one that was held, so a test still has to
    // report for it, for instance with librariesDone().
    void release(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.erase(name);
    }
    // Remembers one name at a time: a second call before the first has thrown replaces it.
    void throwOnceIn(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        throwing_ = name;
    }

    std::atomic<bool> backgrounded{false};
    std::atomic<int> ends{0};

protected:
    bool applicationIsBackgrounded() const override { return backgrounded.load(); }

private:
    // Every scripted phase starts here. A throw takes precedence over a hold, and a held phase
    // returns without reporting anything.
    void phase(const std::string& name, const std::function<void()>& proceed)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (throwing_ == name) {
                // Cleared before the throw, so the same phase works again in the next sync.
                throwing_.clear();
                throw std::runtime_error("no room left for " + name);
            }
            if (held_.count(name)) {
                return;
            }
        }
        // Runs without the lock. Reporting success can lead into the next phase or to calls such
        // as hold(), which take the same mutex, and that mutex can't be locked twice by one
        // thread.
        proceed();
    }

    std::mutex mutex_;
    std::set<std::string> held_;
    std::string throwing_;
};

// Sets up the store, the session and an event recorder but no controller. Tests first choose their
// settings and then call start(), or startIdle() to get past start-up. Time for the controller's
// timer stands still until a test advances the scheduler.
class SyncControllerTest : public ::testing::Test {
protected:
    SyncControllerTest()
    {
        WorkQueue::sharedInstance();
        EventBus& bus = EventBus::sharedInstance();
        // Tests look for the machine's own log lines, so the channel has to let debug output
        // through.
        Zyr::ChannelContainer::GetChannel("SyncController")->SetThreshold(Zyr::Channel::DEBUG);
        store->basePath = folder / "store";
        fs::create_directories(DataPaths::getConfigPath());
        fs::create_directories(store->basePath);
        store->server = server;
        // Store and server now refer to each other; the destructor takes both links apart again.
        server->dataStore = store;
        server->setConfig(config);
        // Off by default, so that start-up comes to rest instead of going on to a first sync.
        server->scheduledSyncEnabled = false;
        app.setServer(server);
        // The bus calls this on its worker threads, hence the lock. An event can be recorded after
        // the machine has already moved on, so tests wait with raised() or drain the queues before
        // they count.
        const EventHandler record = [this](const EventPtr& event) {
            std::lock_guard<std::mutex> lock(eventsMutex_);
            events_.push_back(EventBus::getEventTypeName(event));
        };
        for (const std::type_info* type :
             {&typeid(SyncEvents::SyncWasRequested), &typeid(SyncEvents::SyncCancelled),
              &typeid(SyncEvents::AbortSync), &typeid(SyncEvents::OfflineDataProcessed),
              &typeid(SyncEvents::ServerVerified), &typeid(SyncEvents::AcksSent),
              &typeid(SyncEvents::UploadsDone), &typeid(SyncEvents::LibrariesDone),
              &typeid(SyncEvents::OnlineSyncDone), &typeid(SyncEvents::BinaryDataDone),
              &typeid(SyncEvents::RebuildRequested), &typeid(ServerStatus::SyncStatusChanged)}) {
            bus.subscribe(record, kSyncEventsHandlerId, *type);
        }
    }

    ~SyncControllerTest() override
    {
        // The handler uses this fixture, so it is unsubscribed first and the calls already under
        // way are drained before any member goes.
        EventBus::sharedInstance().unsubscribe(kSyncEventsHandlerId);
        drainNamedQueues();
        store->syncController.reset();
        server->dataStore.reset();
        store->server.reset();
        app.setServer({});
        // Dropping the controller and the server may leave work behind, which has to finish while
        // the scheduler and the folder still exist.
        drainNamedQueues();
    }

    void start()
    {
        // The controller reads its clock from the scheduler, so a minute passes in a test just by
        // calling advance().
        controller = boost::make_shared<ScriptedController>(store, &scheduler, [this] { return scheduler.now(); });
        // Set before init(), so the store already knows its controller when start-up begins.
        store->syncController = controller;
        controller->init();
    }

    // Starts the controller with timer syncs off, so it comes to rest.
    void startIdle()
    {
        start();
        ASSERT_TRUE(reach(SyncState::NotSyncing));
        // The state changes before its hook is through. Waiting for the hook as well makes sure
        // that the timer is armed when a test starts to advance the clock.
        ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->ends > 0; }));
    }

    bool reach(SyncState state)
    {
        // Looks at the state from time to time, so it can miss one that passes quickly. Use it for
        // states where the machine rests or is held.
        return pumpMainLoopUntil([&] { return controller->getState() == state; }, 20s);
    }

    // Requests a sync and waits until it has come back to NotSyncing.
    void syncOnce()
    {
        // Taken before the request, as the sync could end before a later reading.
        const int before = controller->ends;
        controller->syncRequested(false);
        ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->ends > before; }, 20s));
    }

    std::vector<std::string> events() const
    {
        // Returns a copy, so callers can go through it while more events come in.
        std::lock_guard<std::mutex> lock(eventsMutex_);
        return events_;
    }
    std::size_t eventCount(const std::string& name) const
    {
        const auto all = events();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), name));
    }
    // Waits until the named event has been raised that many times.
    bool raised(const std::string& name, std::size_t times)
    {
        // Satisfied by more events than asked for. Tests that need an exact number check
        // eventCount() afterwards.
        return pumpMainLoopUntil([&] { return eventCount(name) >= times; }, 20s);
    }

    void setLastFullSync(std::int64_t millis)
    {
        const LoginStatePtr state = config->getLoginState();
        state->setLastFullSyncCompleted(millis);
        // Places coming online one second before the sync, so the sync counts as the later of the
        // two. For 0, meaning never synced, the result would be negative and is raised to 1.
        state->setLastCameOnline(std::max<std::int64_t>(millis - 1000, 1));
    }

    static fs::path marker() { return DataPaths::getConfigPath() / SyncController::WAS_SYNCING_FLAG; }

    TestApplication& app = TestApplication::instance();
    TempDir folder;
    ManualScheduler scheduler;
    const boost::shared_ptr<FakeServer> server = boost::make_shared<FakeServer>();
    const boost::shared_ptr<VerifyingStore> store = boost::make_shared<VerifyingStore>();
    const boost::shared_ptr<FakeServerConfig> config = boost::make_shared<FakeServerConfig>("sync-controller-key");
    boost::shared_ptr<ScriptedController> controller;

private:
    mutable std::mutex eventsMutex_;
    std::vector<std::string> events_;
};

// Gives the number of lines when the text isn't found, so a position below lines.size() means that
// it was logged.
std::size_t indexOf(const std::vector<CapturedCoreLine>& lines, const std::string& text)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].message.find(text) != std::string::npos) {
            return i;
        }
    }
    return lines.size();
}

} // namespace

TEST_F(SyncControllerTest, StartUpGoesOnToTheFirstSyncWithoutTheMarkerOnlyWhenTimerSyncsAreOn)
{
    fs::remove(marker());
    server->scheduledSyncEnabled = true;
    start();
    controller->hold("verifyingServer");
    ASSERT_TRUE(reach(SyncState::VerifyingServer));
    EXPECT_FALSE(fs::exists(marker()));
    ASSERT_NO_FATAL_FAILURE(expectFinishedVerificationFirst(controller->getProgressTracker()));
    // Start-up goes on to its first sync by itself, without a request event.
    EXPECT_EQ(eventCount("SyncEvents::SyncWasRequested"), 0u);
}

TEST_F(SyncControllerTest, StartUpWithTimerSyncsOffComesToRestWithoutATracker)
{
    ASSERT_NO_FATAL_FAILURE(startIdle());
    EXPECT_FALSE(controller->getProgressTracker());
    EXPECT_FALSE(controller->isSyncInProgress());
    EXPECT_TRUE(controller->canRequestSync());
    EXPECT_EQ(eventCount("SyncEvents::SyncWasRequested"), 0u);
}

TEST_F(SyncControllerTest, ASyncWritesTheMarkerWhileItRunsAndRaisesEachPhaseInOrder)
{
    ASSERT_NO_FATAL_FAILURE(startIdle());
    // Stops the sync halfway, so the marker can be looked at while it has to exist.
    controller->hold("syncingLibraries");
    controller->syncRequested(false);
    ASSERT_TRUE(reach(SyncState::SyncingLibraries));
    EXPECT_EQ(readFile(marker()), " ");
    // Readable and writable by the owner alone.
    EXPECT_EQ(fs::status(marker()).permissions() & 0777, 0600);
    controller->release("syncingLibraries");
    // The held phase reported nothing, so the test does it in its place.
    controller->librariesDone();
    // The recorder lags behind the machine. Once the last event has arrived and the sync is over,
    // the list can be compared.
    ASSERT_TRUE(raised("SyncEvents::BinaryDataDone", 1));
    ASSERT_TRUE(reach(SyncState::NotSyncing));
    EXPECT_FALSE(fs::exists(marker()));

    std::vector<std::string> phases;
    for (const std::string& name : events()) {
        // Status changes come in between the phases and are checked below by a minimum number, not
        // by their position.
        if (name != "ServerStatus::SyncStatusChanged") {
            phases.push_back(name);
        }
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"SyncEvents::SyncWasRequested", "SyncEvents::OfflineDataProcessed",
                                                "SyncEvents::ServerVerified", "SyncEvents::AcksSent",
                                                "SyncEvents::LibrariesDone", "SyncEvents::OnlineSyncDone",
                                                "SyncEvents::BinaryDataDone"}));
    EXPECT_GE(eventCount("ServerStatus::SyncStatusChanged"), 2u);
}

TEST_F(SyncControllerTest, TheTimerRequestsASync60SecondsAfterTheEndAndOnlyTheLatestArmingCounts)
{
    ASSERT_NO_FATAL_FAILURE(startIdle());
    // The task armed at the end of start-up is already waiting. It reads this setting when it
    // runs, so switching it on now is early enough.
    server->scheduledSyncEnabled = true;
    scheduler.advance(59s);
    drainNamedQueues();
    EXPECT_EQ(eventCount("SyncEvents::SyncWasRequested"), 0u);
    scheduler.advance(1s);
    ASSERT_TRUE(raised("SyncEvents::SyncWasRequested", 1));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->ends >= 2; }));

    // Armed at the end of that sync, and again 30 s later: the first task
    // finds the time moved on.
    scheduler.advance(30s);
    controller->scheduleNextSync();
    scheduler.advance(30s);
    drainNamedQueues();
    EXPECT_EQ(eventCount("SyncEvents::SyncWasRequested"), 1u);
    scheduler.advance(30s);
    ASSERT_TRUE(raised("SyncEvents::SyncWasRequested", 2));
}

TEST_F(SyncControllerTest, InTheBackgroundATimerTaskWithin120SecondsOfTheLastTimerSyncRearms)
{
    ASSERT_NO_FATAL_FAILURE(startIdle());
    server->scheduledSyncEnabled = true;
    // The first timer request after start-up goes through even in the
    // background.
    controller->backgrounded = true;
    scheduler.advance(60s);
    ASSERT_TRUE(raised("SyncEvents::SyncWasRequested", 1));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->ends >= 2; }));

    const std::size_t wakeUps = scheduler.wakeUps().size();
    scheduler.advance(60s); // 60 s after the last timer sync
    // The next advance finds a task to run only if this one has been armed again, which happens on
    // another thread.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return scheduler.wakeUps().size() > wakeUps; }));
    // At 180 s exactly 120 s have passed since the timer sync at 60 s, and the task waits once
    // more. At 240 s it is 180 s, which is enough.
    scheduler.advance(60s); // 120 s: not yet more than the throttle
    drainNamedQueues();
    EXPECT_EQ(eventCount("SyncEvents::SyncWasRequested"), 1u);
    scheduler.advance(60s);
    ASSERT_TRUE(raised("SyncEvents::SyncWasRequested", 2));
}

TEST_F(SyncControllerTest, BlockersRefuseRequestsAndTheLastReleaseStartsAPendingRetry)
{
    ASSERT_NO_FATAL_FAILURE(startIdle());
    boost::shared_ptr<SyncBlocker> first = controller->makeSyncBlocker();
    boost::shared_ptr<SyncBlocker> second = controller->makeSyncBlocker();
    {
        CoreLogCapture log;
        controller->syncRequested(false);
        ASSERT_TRUE(raised("SyncEvents::SyncCancelled", 1));
        drainNamedQueues();
        // Both blockers count, and the refusal names their number.
        EXPECT_EQ(log.matching("Skipping sync because syncBlocked == 2").size(), 1u);
        // Refused in every state: the machine logs the event, then the
        // abort that follows it, and stays where it is.
        const auto lines = log.lines();
        const std::size_t cancelled = indexOf(lines, "has no available transition for event SyncEvents::SyncCancelled");
        const std::size_t aborting = indexOf(lines, "Unexpected unhandled sync event SyncEvents::SyncCancelled  - aborting sync");
        const std::size_t abort = indexOf(lines, "has no available transition for event SyncEvents::AbortSync");
        EXPECT_LT(cancelled, aborting);
        EXPECT_LT(aborting, abort);
        EXPECT_LT(abort, lines.size());
    }
    EXPECT_EQ(controller->getState(), SyncState::NotSyncing);

    controller->setNeedsRetry(true);
    first->release();
    // A second release of the same blocker must not take away the other one's count, so the retry
    // still has to wait.
    first->release();
    drainNamedQueues();
    EXPECT_EQ(eventCount("SyncEvents::SyncWasRequested"), 0u);
    // Destroying a blocker releases it. The count reaches zero here, and the retry that was asked
    // for starts without another request.
    second.reset();
    ASSERT_TRUE(raised("SyncEvents::SyncWasRequested", 1));
}

TEST_F(SyncControllerTest, InBinaryDataARequestStartsTheNextSyncAtTheReplayWithoutANewMarker)
{
    ASSERT_NO_FATAL_FAILURE(startIdle());
    controller->hold("startBinaryData");
    controller->syncRequested(false);
    ASSERT_TRUE(reach(SyncState::BinaryData));
    // Removed by hand, so that the check further down can tell whether the next sync writes it
    // again.
    fs::remove(marker());
    {
        CoreLogCapture log;
        controller->requestRebuild();
        ASSERT_TRUE(raised("SyncEvents::RebuildRequested", 1));
        drainNamedQueues();
        // Here the event is only ignored: unlike a cancelled request in the test above, it doesn't
        // lead to an abort.
        EXPECT_EQ(log.matching("Ignoring unhandled sync event SyncEvents::RebuildRequested").size(), 1u);
    }
    EXPECT_EQ(controller->getState(), SyncState::BinaryData);

    const int ends = controller->ends;
    controller->syncRequested(false);
    ASSERT_TRUE(raised("SyncEvents::SyncWasRequested", 2));
    ASSERT_TRUE(raised("SyncEvents::OfflineDataProcessed", 2));
    ASSERT_TRUE(reach(SyncState::BinaryData));
    // The machine went straight from BinaryData back to the replay: the first sync never passed
    // through NotSyncing.
    EXPECT_EQ(controller->ends, ends);
    EXPECT_FALSE(fs::exists(marker()));

    controller->release("startBinaryData");
    // Released above so that later entries pass; this call reports for the phase that was held.
    controller->noBinaryDataLeft();
    ASSERT_TRUE(reach(SyncState::NotSyncing));
    // The bus hears of the report after the machine took it.
    ASSERT_TRUE(raised("SyncEvents::BinaryDataDone", 1));
    // Outside BinaryData the download queue's reports change nothing.
    const std::size_t done = eventCount("SyncEvents::BinaryDataDone");
    controller->noBinaryDataLeft();
    drainNamedQueues();
    EXPECT_EQ(eventCount("SyncEvents::BinaryDataDone"), done);
}

// Two ticks of the download queue that both found nothing left report
// twice before the first report reaches the machine: the second counts for
// nothing, and the sync that follows is not aborted by it.
TEST_F(SyncControllerTest, ASecondDownloadReportCountsForNothingAndLeavesTheNextSyncRunning)
{
    ASSERT_NO_FATAL_FAILURE(startIdle());
    controller->hold("startBinaryData");
    controller->syncRequested(false);
    ASSERT_TRUE(reach(SyncState::BinaryData));
    // Makes a second sync follow at once, which is the one a stray report could hit.
    controller->setNeedsRetry(true);
    CoreLogCapture log;
    const int before = controller->ends;
    // The retry's own document stage reports at once.
    controller->release("startBinaryData");
    // Makes both calls back to back in one task, as two ticks would that found the same empty
    // queue.
    WorkQueue::sharedInstance().performOnMainWorkerThread([this] {
        controller->noBinaryDataLeft();
        controller->noBinaryDataLeft();
    });
    // The retry that the end of the sync starts runs through as well.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->ends >= before + 2; }, 20s));
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(log.matching("SyncEvents::BinaryDataDone after the state it was meant for ended; ignored").size(), 1u);
    EXPECT_TRUE(log.matching("Unexpected unhandled sync event").empty());
    EXPECT_TRUE(log.matching("has no available transition").empty());
    // One report for each of the two syncs. The extra one doesn't reach the bus as a third.
    EXPECT_EQ(eventCount("SyncEvents::BinaryDataDone"), 2u);
    EXPECT_EQ(eventCount("SyncEvents::SyncWasRequested"), 2u);
}

TEST_F(SyncControllerTest, AThrowingPhaseIsReportedAndTheSyncStillEnds)
{
    ASSERT_NO_FATAL_FAILURE(startIdle());
    // Breaks one phase after another in the same controller, so each round also shows that the one
    // before left it able to start a sync.
    for (const std::string phase :
         {"startOffline", "verifyingServer", "sendingAcks", "sendingUploads", "syncingLibraries", "startOnline",
          "startBinaryData"}) {
        SCOPED_TRACE(phase);
        CoreLogCapture log;
        controller->throwOnceIn(phase);
        ASSERT_NO_FATAL_FAILURE(syncOnce());
        // Exactly one line: the failure must be reported, and ending the sync must not fail in
        // turn.
        EXPECT_EQ(log.matching("caused unexpected exception").size(), 1u);
        ASSERT_TRUE(reach(SyncState::NotSyncing));
        EXPECT_TRUE(controller->canRequestSync());
    }
    // Nothing is left broken: the next sync runs through. The bus hands the
    // recorder its events on the worker pool, after the machine has moved on.
    ASSERT_TRUE(drainNamedQueues());
    // Taken after the drain, so no late event from the loop can be mistaken for the report of the
    // sync that follows.
    const std::size_t done = eventCount("SyncEvents::BinaryDataDone");
    ASSERT_NO_FATAL_FAILURE(syncOnce());
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(eventCount("SyncEvents::BinaryDataDone"), done + 1);
}

// The states with no failure row of their own: verifying and rebuilding the
// index leave as if the step had passed, and a throwing end of a sync still
// arms the timer.
TEST_F(SyncControllerTest, AThrowingIndexOrEndOfSyncHookLeavesTheControllerAbleToSync)
{
    {
        SCOPED_TRACE("verifying the index at start-up");
        CoreLogCapture log;
        // Builds the controller by hand, not with start(), because the failure has to be in place
        // before init() enters the verification.
        controller = boost::make_shared<ScriptedController>(store, &scheduler, [this] { return scheduler.now(); });
        controller->throwOnceIn("verifyingIndexOnEntry");
        store->syncController = controller;
        controller->init();
        ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->ends > 0; }, 20s));
        EXPECT_EQ(log.matching("event start caused unexpected exception").size(), 1u);
        EXPECT_EQ(log.matching("A sync step failed").size(), 1u);
        EXPECT_EQ(controller->getState(), SyncState::NotSyncing);
        ASSERT_NO_FATAL_FAILURE(syncOnce());
    }
    {
        SCOPED_TRACE("rebuilding the index");
        CoreLogCapture log;
        const int before = controller->ends;
        controller->throwOnceIn("rebuildingIndexOnEntry");
        controller->requestRebuild();
        ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->ends > before; }, 20s));
        EXPECT_EQ(log.matching("A sync step failed").size(), 1u);
        ASSERT_TRUE(reach(SyncState::NotSyncing));
        // The exception comes before the real phase is called, so the store was not asked to
        // rebuild.
        EXPECT_EQ(store->rebuilds, 0);
        EXPECT_TRUE(controller->canRequestSync());
    }
    {
        SCOPED_TRACE("the end of a sync");
        CoreLogCapture log;
        // The timer tasks of the earlier syncs run out first, finding timer
        // syncs off.
        scheduler.advance(120s);
        ASSERT_TRUE(drainNamedQueues());
        // Breaks the hook that normally arms the timer.
        controller->throwOnceIn("notSyncing");
        ASSERT_NO_FATAL_FAILURE(syncOnce());
        ASSERT_TRUE(pumpMainLoopUntil([&] { return !log.matching("A sync step failed").empty(); }, 20s));
        ASSERT_TRUE(drainNamedQueues());
        // Only the arming after the failure is left to request one.
        server->scheduledSyncEnabled = true;
        const std::size_t requested = eventCount("SyncEvents::SyncWasRequested");
        // The clock has stood still since the failed end, so a task armed there is due exactly
        // now.
        scheduler.advance(60s);
        ASSERT_TRUE(raised("SyncEvents::SyncWasRequested", requested + 1));
    }
}

TEST_F(SyncControllerTest, AFailedVerificationAsksBeforeRebuildingAndEndsIdleEitherWay)
{
    struct Case {
        Dialogs::DialogResult answer;
        bool rebuildThrows;
    };
    // A rebuild that throws still ends the rebuilding state.
    for (const Case c : {Case{Dialogs::DialogResult::Yes, false}, Case{Dialogs::DialogResult::No, false},
                         Case{Dialogs::DialogResult::Yes, true}}) {
        const bool yes = c.answer == Dialogs::DialogResult::Yes;
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.answer) << " throws " << c.rebuildThrows);
        store->sound = false;
        store->rebuilds = 0;
        store->rebuildThrows = c.rebuildThrows;
        // Has to be listening before start(), since the question comes up during start-up.
        DialogTestResponder responder({c.answer});
        CoreLogCapture log;
        start();
        ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->ends > 0; }, 20s));
        ASSERT_EQ(responder.dialogs().size(), 1u);
        const Dialogs::ShowDialogEventPtr dialog = responder.dialogs().front();
        // Checks how the text begins, not all of it.
        EXPECT_EQ(dialog->getText().rfind("VelmorDocs has detected that its index is inconsistent.\n", 0), 0u);
        EXPECT_EQ(dialog->getCaption(), "Rebuild index");
        EXPECT_EQ(dialog->getButtons(), Dialogs::DialogButtons::YesNo);
        // A rebuild that throws counts too, so this shows that it was tried after Yes and not
        // after No.
        EXPECT_EQ(store->rebuilds, yes ? 1 : 0);
        EXPECT_EQ(log.matching("Index needed rebuilding but user said no, not rebuilding.").size(), yes ? 0u : 1u);
        EXPECT_EQ(log.matching("Unexpected exception rebuilding the index").size(), c.rebuildThrows ? 1u : 0u);
        EXPECT_EQ(controller->getState(), SyncState::NotSyncing);
        // Lets the rest of this controller's work finish while the responder and the log capture
        // still exist.
        drainNamedQueues();
    }
}

TEST_F(SyncControllerTest, TheStatusLineFollowsTheSessionAndTheLastFullSync)
{
    ASSERT_NO_FATAL_FAILURE(startIdle());
    // The status texts measure against the system clock, not the scheduler's. It is read once; the
    // moments that pass during the test only add to an age, and as whole days are shown, ten days
    // stay ten.
    const std::int64_t now = Time::detail::getSystemCurrentTimeMillis();
    struct Case {
        const char* name;
        bool online;
        bool safe;
        std::int64_t lastFullSync;
        std::string description;
        int warning;
    };
    // Safe mode takes precedence over a fresh sync, and being offline over the age of the last
    // one. Days are cut off, not rounded: 7 * kDayMillis / 2 is three and a half days and reads as
    // 3.
    const std::vector<Case> cases{
        {"safe mode, synced today", true, true, now, "Safe Mode", 2},
        {"offline, ten days", false, false, now - 10 * kDayMillis, "Offline, last full sync 10 days ago", 2},
        {"offline, never synced", false, false, 0, "Offline Mode", 2},
        {"current, seven days", true, false, now - 7 * kDayMillis, "Not up to date", 2},
        {"current, three and a half days", true, false, now - 7 * kDayMillis / 2, "Last full sync 3 days ago", 2},
        {"current, just synced", true, false, now, "Up to date", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->online = c.online;
        server->safeMode = c.safe;
        setLastFullSync(c.lastFullSync);
        const boost::shared_ptr<SyncDescription> status = controller->getSyncStateDescription();
        EXPECT_EQ(status->description, c.description);
        EXPECT_EQ(status->warning, c.warning);
        // Follows from the text: a sync of three days ago is not up to date either, although its
        // line doesn't say so.
        EXPECT_EQ(status->upToDate, c.description == "Up to date");
        EXPECT_EQ(status->offline, !c.online);
    }

    // With the timer off a fresh full sync is not "Up to date".
    server->online = true;
    server->safeMode = false;
    setLastFullSync(now);
    // The data is as fresh as in the last case of the table. Only the switched-off schedule
    // changes the text.
    controller->setScheduleEnabled(false);
    EXPECT_EQ(controller->getSyncStateDescription()->description,
              "Last full sync " + controller->getLastFullSyncTimeFormatted());
    controller->setScheduleEnabled(true);

    setLastFullSync(now - 400 * kDayMillis);
    EXPECT_EQ(controller->getDaysSinceLastFullSyncFormatted(), "more than a year");
    // 1.9 days, which must give "1 day": cut off, and in the singular. Multiplying before dividing
    // keeps the fraction that 19 / 10 alone would lose.
    setLastFullSync(now - kDayMillis * 19 / 10);
    EXPECT_EQ(controller->getDaysSinceLastFullSyncFormatted(), "1 day");

    const boost::shared_ptr<SyncStateDetail> idle = controller->getSyncStateDetail();
    EXPECT_EQ(idle->description, "Finished");
    EXPECT_TRUE(idle->complete);
}

TEST_F(SyncControllerTest, WhileSyncingTheStatusShowsSyncingAndTheRunningDownload)
{
    ASSERT_NO_FATAL_FAILURE(startIdle());
    // Idle, this would read "Up to date", so the text below shows that a running sync takes
    // precedence.
    setLastFullSync(Time::detail::getSystemCurrentTimeMillis());
    controller->hold("sendingAcks");
    controller->syncRequested(false);
    ASSERT_TRUE(reach(SyncState::SendingAcks));
    const boost::shared_ptr<SyncDescription> status = controller->getSyncStateDescription();
    EXPECT_EQ(status->description, "Syncing\u2026");
    EXPECT_EQ(status->warning, 0);
    EXPECT_TRUE(status->isSyncing);
    // No download queue is set yet, so the detail describes the sync itself.
    EXPECT_EQ(controller->getSyncStateDetail()->description, "Starting up");

    // Lets the test name the item that is being downloaded.
    class DownloadingQueue : public FakeDownloadQueue {
    public:
        DownloadQueueItemPtr getCurrentlyRequestedItem() const override { return item; }
        DownloadQueueItemPtr item;
    };
    const auto downloads = boost::make_shared<DownloadingQueue>();
    downloads->progress = boost::make_shared<ItemProgressStage>("Downloading", ProgressStage::Download);
    // Two items with one done leave the stage part of the way through, so its progress is neither
    // empty nor complete.
    downloads->progress->addItem();
    downloads->progress->addItem();
    downloads->progress->doneItem();
    downloads->item = boost::make_shared<DownloadQueueItem>(NodeIDConcreteType<NodeIDTypes::ChannelNode_type>(7).clone(),
                                                            RequestPriority(1), 1, false, "Quarterly report.pdf");
    // The same call now describes the download, although the machine is still held in SendingAcks.
    store->downloadQueue = downloads;
    const boost::shared_ptr<SyncStateDetail> detail = controller->getSyncStateDetail();
    EXPECT_TRUE(detail->downloading);
    EXPECT_EQ(detail->description, "Quarterly report.pdf");
    EXPECT_EQ(detail->downloadSizeInfoFormatted.front(), '(');
    EXPECT_NE(detail->downloadSizeInfoFormatted.find(" of "), std::string::npos);
    // Compared with the stage's own value, so the test doesn't depend on how the stage works it
    // out.
    EXPECT_FLOAT_EQ(detail->stageProgress, downloads->progress->getStageProgress());
    // Taken away before the sync ends, so that what follows doesn't find a download that will not
    // finish.
    store->downloadQueue.reset();
    controller->release("sendingAcks");
    // The held phase reported nothing and releasing it doesn't make up for that, so the sync is
    // brought to its end by an abort.
    controller->abortSync();
    ASSERT_TRUE(reach(SyncState::NotSyncing));
}
