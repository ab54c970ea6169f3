// The sync controller end to end: a real session logged in to the loopback
// device-API server (encryption on) makes its real data store on login, with
// the real Lucene++ node index, queues, threads and gateway; the controller
// runs its phases against the server's change list, libraries, files and
// acknowledgement journal, filled by the corpus loader. The controller gets
// the session's manual scheduler and its clock, so timer syncs come only
// when a test moves the clock.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/SyncBlocker.h"
#include "Keldar/Data/SyncControllerImpl.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/Data/tests/SyncTrackerExpectations.h"
#include "Keldar/InstallID.h"
#include "Keldar/Interface/ProgressTracker.h"
#include "Keldar/Interface/tests/DialogTestResponder.h"
#include "Keldar/LoginState.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/Workflow/ConfirmSync.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoggedInStoreTest.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/SyncCorpusLoader.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;
using ChannelNodeID = NodeIDConcreteType<NodeIDTypes::ChannelNode_type>;

const std::string kControllerPassword = "Lighthouse-Kettle-48";
constexpr HandlerId kControllerEventsHandlerId = 48148;
constexpr HandlerId kControllerConfirmHandlerId = 48149;

class SyncControllerLoopbackTest : public LoggedInStoreTest {
protected:
    SyncControllerLoopbackTest() : LoggedInStoreTest(kControllerPassword)
    {
        for (const char* channel : {"SyncController", "StateMachine"}) {
            Zyr::ChannelContainer::GetChannel(channel)->SetThreshold(Zyr::Channel::DEBUG);
        }
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        makers.syncController = [this](const DataStorePtr& dataStore) -> boost::shared_ptr<SyncController> {
            return boost::make_shared<SyncControllerImpl>(dataStore, &scheduler, [clock = &scheduler] { return clock->now(); });
        };
        DataStoreImpl::setMakers(makers);

        EventBus& bus = EventBus::sharedInstance();
        const EventHandler record = [this](const EventPtr& event) {
            const std::string name = EventBus::getEventTypeName(event);
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(name);
            if (name == "SyncEvents::ServerVerified") {
                markerDuringSync_ = fs::exists(marker()) ? readFile(marker()) : "(none)";
            }
        };
        for (const std::type_info* type :
             {&typeid(SyncEvents::SyncWasRequested), &typeid(SyncEvents::SyncCancelled),
              &typeid(SyncEvents::OfflineDataProcessed), &typeid(SyncEvents::ServerVerified),
              &typeid(SyncEvents::AcksSent), &typeid(SyncEvents::UploadsDone), &typeid(SyncEvents::LibrariesDone),
              &typeid(SyncEvents::OnlineSyncDone), &typeid(SyncEvents::OnlineSyncFailed),
              &typeid(SyncEvents::BinaryDataDone), &typeid(SyncEvents::AcksFailed), &typeid(SyncEvents::AbortSync),
              &typeid(ServerStatus::SyncStatusChanged)}) {
            bus.subscribe(record, kControllerEventsHandlerId, *type);
        }
        // The workflow's stand-in: accepts every run unless told to veto.
        bus.subscribe(
            [this](const EventPtr& event) {
                const auto confirm = boost::dynamic_pointer_cast<ConfirmSync>(event);
                ++confirmations;
                if (ignoreConfirmations) {
                    return;
                }
                if (veto) {
                    confirm->veto();
                } else {
                    confirm->accept();
                }
            },
            kControllerConfirmHandlerId, typeid(ConfirmSync));
    }

    ~SyncControllerLoopbackTest() override
    {
        EventBus::sharedInstance().unsubscribe(kControllerEventsHandlerId);
        EventBus::sharedInstance().unsubscribe(kControllerConfirmHandlerId);
        nodes.releaseHeld(false);
        nodes.setReachable(true);
        drainNamedQueues();
        controller.reset();
        store.reset();
        app.setDataStore({});
        stopSession();
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
    }

    // Logs in; the session's data store starts its controller, which comes
    // to rest in NotSyncing.
    void open(std::size_t documents)
    {
        loadCorpus(documents);
        ASSERT_NO_FATAL_FAILURE(reopen());
        ASSERT_TRUE(reach(SyncState::NotSyncing));
    }

    // Fills the server with that many documents, their libraries and journal.
    void loadCorpus(std::size_t documents)
    {
        SyncCorpusOptions options;
        options.documents = documents;
        corpus = loadSyncCorpus(options, device, nodes, libraries, files, acks);
    }

    // Ends the session and its store, as quitting would, leaving the store's
    // folder on disk.
    void closeSession()
    {
        drainNamedQueues();
        controller.reset();
        app.setDataStore({});
        session->shutdownDatastore();
        store.reset();
        stopSession();
    }

    // Logs in and takes the session's store (over the folder of the last
    // one, if any) and its controller, without waiting for it.
    void reopen()
    {
        ASSERT_NO_FATAL_FAILURE(login());
        store = boost::dynamic_pointer_cast<DataStoreImpl>(session->getDataStore());
        ASSERT_TRUE(store);
        app.setDataStore(store);
        controller = boost::dynamic_pointer_cast<SyncControllerImpl>(store->getSyncController());
        ASSERT_TRUE(controller);
    }

    // Waits until the controller rests in NotSyncing and no further request
    // came while the queues ran dry (retries used up); the requests so far.
    std::size_t comeToRest()
    {
        std::size_t requests = 0;
        const bool resting = pumpMainLoopUntil(
            [&] {
                drainNamedQueues();
                const std::size_t now = count("SyncEvents::SyncWasRequested");
                const bool rests = controller->getState() == SyncState::NotSyncing && now == requests;
                requests = now;
                return rests;
            },
            120s);
        EXPECT_TRUE(resting);
        return requests;
    }

    // The machine's states in the order the log shows them entered.
    static std::vector<std::string> enteredStates(const CoreLogCapture& log)
    {
        const std::string marker = " entering state SyncStates::";
        std::vector<std::string> entered;
        for (const CapturedCoreLine& line : log.onChannel("StateMachine")) {
            const std::size_t at = line.message.find(marker);
            if (at != std::string::npos) {
                const std::string rest = line.message.substr(at + marker.size());
                entered.push_back(rest.substr(0, rest.find(' ')));
            }
        }
        return entered;
    }

    bool reach(SyncState state, std::chrono::seconds timeout = 60s)
    {
        return pumpMainLoopUntil([&] { return controller->getState() == state; }, timeout);
    }

    // Requests a sync and waits until the machine is idle again with the
    // event raised once more.
    void syncAndWaitFor(const std::string& event)
    {
        const std::size_t before = count(event);
        controller->syncRequested(false);
        ASSERT_TRUE(pumpMainLoopUntil(
            [&] { return count(event) > before && controller->getState() == SyncState::NotSyncing; }, 120s));
        drainNamedQueues();
    }

    std::vector<std::string> events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::size_t count(const std::string& name) const
    {
        const auto all = events();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), name));
    }
    std::string markerDuringSync() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return markerDuringSync_;
    }

    static fs::path marker() { return DataPaths::getConfigPath() / SyncController::WAS_SYNCING_FLAG; }

    bool indexed(std::int64_t id) const
    {
        return static_cast<bool>(store->getNodeIndex()->getNodeFromIndex(ChannelNodeID(id)));
    }
    bool dataStored(std::int64_t id) const
    {
        return fs::exists(store->getNodeDataFactory()->getDownloadedFilePath(ChannelNodeID(id)));
    }
    std::int64_t lastFullSync() const { return config->getLoginState()->getLastFullSyncCompleted(); }
    bool journalAcknowledged() const
    {
        const auto journal = acks.journal(device);
        return !journal.empty()
               && std::all_of(journal.begin(), journal.end(),
                              [](const SyncAckModel::Change& change) { return change.acknowledged; });
    }

    // The first change-list page, held at the server until released.
    struct HeldPage {
        std::mutex mutex;
        std::condition_variable changed;
        bool asked = false;
        bool open = false;

        bool wasAsked()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return asked;
        }
        void release()
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                open = true;
            }
            changed.notify_all();
        }
    };
    std::shared_ptr<HeldPage> holdTheSyncList()
    {
        const auto held = std::make_shared<HeldPage>();
        server.route("GET", SyncListModel::SyncListPath, [held](const RecordedRequest&) {
            std::unique_lock<std::mutex> lock(held->mutex);
            held->asked = true;
            held->changed.notify_all();
            held->changed.wait_for(lock, std::chrono::seconds(60), [&] { return held->open; });
            return Reply::text(200, R"({"syncListCreationTime": 1, "nodeChanges": [], "remainingItems": 0, )"
                                    R"("finished": true, "totalDownloadSize": 0})");
        });
        return held;
    }
    // The change-list request the session's queue is running.
    boost::weak_ptr<Request> syncListInProgress() const
    {
        for (const RequestPtr& request : session->getRequestQueue()->progressingRequests()) {
            if (request->getUrl().find(SyncListModel::SyncListPath) != std::string::npos) {
                return request;
            }
        }
        return {};
    }

    const SyncAckModel::Device device{"alice", InstallID::sharedInstance().getDevicePart()};
    SyncAckModel acks{server, model};
    SyncListModel nodes{server, model, acks, device};
    SyncLibrariesModel libraries{server, model};
    FileDownloadModel files{server, model};
    SyncCorpus corpus;
    boost::shared_ptr<SyncControllerImpl> controller;
    std::atomic<bool> veto{false};
    // Left unanswered, as when the workflow that would answer has gone.
    std::atomic<bool> ignoreConfirmations{false};
    std::atomic<int> confirmations{0};

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::string markerDuringSync_;
};

} // namespace

TEST_F(SyncControllerLoopbackTest, ARequestedSyncRunsEveryPhaseAndLeavesTheServersTreeOnTheDevice)
{
    ASSERT_NO_FATAL_FAILURE(open(20));
    CoreLogCapture log;
    const std::int64_t requestedAt = Time::detail::getSystemCurrentTimeMillis();
    ASSERT_NO_FATAL_FAILURE(syncAndWaitFor("SyncEvents::BinaryDataDone"));

    const std::vector<std::string> entered = enteredStates(log);
    EXPECT_EQ(entered, (std::vector<std::string>{"SyncingOffline", "VerifyingServer", "SendingAcks", "SendingUploads",
                                                 "SyncingLibraries", "SyncingOnline", "BinaryData", "NotSyncing"}));
    EXPECT_EQ(markerDuringSync(), " ");
    EXPECT_FALSE(fs::exists(marker()));

    std::vector<std::string> phases;
    for (const std::string& name : events()) {
        if (name != "ServerStatus::SyncStatusChanged") {
            phases.push_back(name);
        }
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"SyncEvents::SyncWasRequested", "SyncEvents::OfflineDataProcessed",
                                                "SyncEvents::ServerVerified", "SyncEvents::AcksSent",
                                                "SyncEvents::LibrariesDone", "SyncEvents::OnlineSyncDone",
                                                "SyncEvents::BinaryDataDone"}));
    EXPECT_GT(count("ServerStatus::SyncStatusChanged"), 0u);
    EXPECT_GE(lastFullSync(), requestedAt);
    for (std::int64_t id : corpus.documents) {
        EXPECT_TRUE(indexed(id)) << id;
        EXPECT_TRUE(dataStored(id)) << id;
    }
    const boost::shared_ptr<SyncStateDetail> detail = controller->getSyncStateDetail();
    EXPECT_EQ(detail->description, "Finished");
    EXPECT_TRUE(detail->complete);

    // The run's acknowledgements go out with the next sync.
    ASSERT_NO_FATAL_FAILURE(syncAndWaitFor("SyncEvents::BinaryDataDone"));
    EXPECT_TRUE(journalAcknowledged());
}

TEST_F(SyncControllerLoopbackTest, NodesAnswered503RunTheOnlinePassThreeTimesThenTheTimerTakesOver)
{
    ASSERT_NO_FATAL_FAILURE(open(6));
    server.reply("GET", SyncListModel::ChannelNodePath + std::to_string(corpus.documents.at(2)),
                 Reply::text(503, "busy"));
    controller->syncRequested(false);
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            const auto pages = nodes.pageRequests();
            return std::count(pages.begin(), pages.end(), "true") == 3
                   && controller->getState() == SyncState::NotSyncing;
        },
        120s));
    drainNamedQueues();
    const auto pages = nodes.pageRequests();
    EXPECT_EQ(std::count(pages.begin(), pages.end(), "true"), 3);
    EXPECT_EQ(count("SyncEvents::OnlineSyncFailed"), 3u);
    EXPECT_EQ(count("SyncEvents::SyncWasRequested"), 1u);
    EXPECT_EQ(count("SyncEvents::ServerVerified"), 3u);

    // The next attempt is the timer's.
    config->setScheduledSyncEnabled(true);
    scheduler.advance(61s);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return count("SyncEvents::SyncWasRequested") >= 2; }, 30s));
}

TEST_F(SyncControllerLoopbackTest, ARequestDuringTheOnlinePassEndsItAndTheCancelledRunChangesNothingLater)
{
    ASSERT_NO_FATAL_FAILURE(open(6));
    const std::int64_t before = lastFullSync();
    nodes.holdNodesAfter(1);
    controller->syncRequested(false);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return nodes.heldNodeRequests() > 0; }, 60s));
    ASSERT_EQ(controller->getState(), SyncState::SyncingOnline);
    {
        CoreLogCapture log;
        controller->syncRequested(false);
        ASSERT_TRUE(reach(SyncState::NotSyncing));
        EXPECT_EQ(log.matching("syncRequested() when canRequestSync == false").size(), 1u);
        nodes.releaseHeld(true);
        ASSERT_TRUE(pumpMainLoopUntil([&] { return !log.matching("syncIndexDone: failed=").empty(); }, 60s));
        drainNamedQueues();
        EXPECT_EQ(log.matching("syncIndexDone: failed=true").size(), 1u);
    }
    EXPECT_EQ(controller->getState(), SyncState::NotSyncing);
    EXPECT_EQ(count("SyncEvents::OnlineSyncDone"), 0u);
    EXPECT_EQ(lastFullSync(), before);
    EXPECT_FALSE(controller->isSyncDataPresent(controller->getSyncRootPath()));
}

TEST_F(SyncControllerLoopbackTest, AFileInPlaceOfTheSyncFolderEndsTheSyncAndTheTimerStillRuns)
{
    ASSERT_NO_FATAL_FAILURE(open(3));
    const fs::path root = controller->getSyncRootPath();
    fs::remove_all(root);
    writeFile(root, "not a folder");
    CoreLogCapture log;
    controller->syncRequested(false);
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            return !log.matching("caused unexpected exception").empty() && count("SyncEvents::OfflineDataProcessed") > 0
                   && controller->getState() == SyncState::NotSyncing;
        },
        120s));
    // A failed online pass may ask for a retry at once; wait until the
    // retries are used up and the controller rests.
    const std::size_t requests = comeToRest();
    EXPECT_TRUE(controller->canRequestSync());

    config->setScheduledSyncEnabled(true);
    scheduler.advance(61s);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return count("SyncEvents::SyncWasRequested") > requests; }, 30s));
}

TEST_F(SyncControllerLoopbackTest, AVetoedRunEndsTheSyncWithoutSettingTheLastFullSync)
{
    ASSERT_NO_FATAL_FAILURE(open(3));
    const std::int64_t before = lastFullSync();
    veto = true;
    ASSERT_NO_FATAL_FAILURE(syncAndWaitFor("SyncEvents::OnlineSyncDone"));
    EXPECT_EQ(lastFullSync(), before);
    EXPECT_FALSE(indexed(corpus.documents.front()));
}

// The logout restarts the work queues under a sync whose first change-list
// page has just been answered: the page's close and the abort the logout
// queued are both dropped with the queued tasks. Once the session is gone
// (as at a switch of user) nothing of the old run may stay behind: not the
// page request, not the run (seen through its progress stage), not the
// controller.
TEST_F(SyncControllerLoopbackTest, ALogoutThatDropsTheFirstPagesCloseLeavesNothingOfTheRunBehind)
{
    ASSERT_NO_FATAL_FAILURE(open(3));
    struct Steps {
        std::atomic<bool> closePosted{false};
        std::atomic<bool> loggedOut{false};
    };
    const auto steps = std::make_shared<Steps>();
    const auto held = holdTheSyncList();
    controller->syncRequested(false);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return held->wasAsked(); }, 60s));
    ASSERT_EQ(controller->getState(), SyncState::SyncingOnline);

    const boost::weak_ptr<Request> page = syncListInProgress();
    ASSERT_FALSE(page.expired());
    boost::weak_ptr<const ProgressStage> runStage;
    for (const ProgressStageConstPtr& stage : controller->getProgressTracker()->getStages()) {
        if (stage->getName() == "Processing new files") {
            runStage = stage;
        }
    }
    ASSERT_FALSE(runStage.expired());
    const boost::weak_ptr<SyncControllerImpl> oldController = controller;

    // The logout runs on the main worker queue, so the page's close queues
    // behind it and is dropped by its restart of the queues.
    const boost::weak_ptr<ServerImpl> oldSession = session;
    WorkQueue::sharedInstance().performOnMainWorkerThread([steps, oldSession] {
        waitUntil([&] { return steps->closePosted.load(); }, 60s);
        if (const ServerImplPtr ending = oldSession.lock()) {
            ending->endSession();
        }
        steps->loggedOut = true;
    });
    held->release();
    const bool posted = waitUntil(
        [&] {
            const RequestPtr request = page.lock();
            return request && request->getStatus() == Request::goodResponse
                   && TransferRegistry::sharedInstance().runningTransfers() == 0;
        },
        60s);
    steps->closePosted = true;
    ASSERT_TRUE(posted);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return steps->loggedOut.load(); }, 60s));

    // As a switch of user ends the old session; the recorded events would
    // hold it.
    controller.reset();
    store.reset();
    app.setDataStore({});
    stopSession();
    app.clearRecords();
    EXPECT_TRUE(pumpMainLoopUntil(
        [&] {
            drainNamedQueues();
            return oldSession.expired() && page.expired() && runStage.expired() && oldController.expired();
        },
        30s))
        << "alive: page " << !page.expired() << ", run " << !runStage.expired() << ", controller "
        << !oldController.expired() << ", session " << !oldSession.expired();
}

// The logout comes while the first page is still at the server; its answer
// arrives after the logout cancelled the run. Nobody is left to confirm: the
// cancelled run asks for no confirmation and ends, removing its folder.
TEST_F(SyncControllerLoopbackTest, AFirstPageThatArrivesAfterTheLogoutEndsTheCancelledRunUnconfirmed)
{
    ASSERT_NO_FATAL_FAILURE(open(3));
    ignoreConfirmations = true;
    const auto held = holdTheSyncList();
    const fs::path root = controller->getSyncRootPath();
    controller->syncRequested(false);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return held->wasAsked(); }, 60s));
    ASSERT_TRUE(controller->isSyncDataPresent(root));
    const boost::weak_ptr<Request> page = syncListInProgress();
    ASSERT_FALSE(page.expired());

    session->endSession();
    held->release();
    EXPECT_TRUE(pumpMainLoopUntil(
        [&] {
            drainNamedQueues();
            const RequestPtr request = page.lock();
            return (!request || request->getStatus() >= Request::goodClosed) && !controller->isSyncDataPresent(root);
        },
        60s));
    EXPECT_EQ(confirmations.load(), 0);
}

TEST_F(SyncControllerLoopbackTest, TheServerGoingAwayMidSyncLeavesTheDeviceAsItWasAndTheNextSyncCompletes)
{
    ASSERT_NO_FATAL_FAILURE(open(4));
    ASSERT_NO_FATAL_FAILURE(syncAndWaitFor("SyncEvents::BinaryDataDone"));
    const fs::path librariesFile = store->getBasePath() / "Libraries.json";
    ASSERT_TRUE(fs::exists(librariesFile));
    const std::string librariesBefore = readFile(librariesFile);

    // Changes the device must not lose track of: new documents, and the old
    // ones changed.
    SyncCorpusOptions more;
    more.documents = 6;
    more.firstId = 200000;
    more.seed = 7;
    more.libraryId = 901;
    const SyncCorpus added = loadSyncCorpus(more, device, nodes, libraries, files, acks);
    libraries.setSynced({corpus.libraryId});
    nodes.holdNodesAfter(2);
    controller->syncRequested(false);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return nodes.heldNodeRequests() > 0; }, 60s));
    // The server goes down: it drops the connections it holds (their
    // answers wait on the server's thread) and refuses new ones.
    nodes.releaseHeld(false);
    server.stopListening();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->getState() == SyncState::NotSyncing; }, 120s));
    drainNamedQueues();
    EXPECT_FALSE(session->isOnline());
    for (std::int64_t id : corpus.documents) {
        EXPECT_TRUE(indexed(id)) << id;
        EXPECT_TRUE(dataStored(id)) << id;
    }
    EXPECT_EQ(readFile(librariesFile), librariesBefore);

    server.resumeListening();
    nodes.setReachable(true);
    ASSERT_TRUE(session->probeIsOnline());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return session->isOnline(); }, 60s));
    ASSERT_NO_FATAL_FAILURE(syncAndWaitFor("SyncEvents::BinaryDataDone"));
    for (std::int64_t id : added.documents) {
        EXPECT_TRUE(indexed(id)) << id;
    }
}

// With timer syncs on, the start-up verification goes on into the first
// sync without the marker, its tracker keeping the finished verification;
// with them off (the other tests' start) it comes to rest.
// An acknowledgement the server refuses, drops or never answers (the user
// then asks for a sync, which ends the waiting one) fails the sync: the
// failure reaches the bus and the log, the batch stays, and a sync asked
// for next runs at once and sends it.
TEST_F(SyncControllerLoopbackTest, AFailedOrHungAcknowledgementFailsTheSyncAndTheNextRequestSendsItAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(open(3));
    const struct {
        const char* name;
        int status; // scripted for the post; -1: never answered
        const char* failure;
    } cases[] = {
        {"refused", 503, "SyncEvents::AcksFailed"},
        {"dropped", 0, "SyncEvents::AcksFailed"},
        {"hung, then a request", -1, "SyncEvents::AbortSync"},
    };
    const fs::path batches = controller->getAckPath() / "Queue";
    const auto listed = [&] {
        std::set<fs::path> found;
        for (fs::directory_iterator it(batches), end; it != end; ++it) {
            found.insert(it->path());
        }
        return found;
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::set<fs::path> earlier = listed();
        const auto ids = boost::make_shared<NodeIDList>();
        for (std::int64_t id : corpus.documents) {
            ids->push_back(boost::make_shared<ChannelNodeID>(id));
        }
        controller->invalidateNodes(ids);
        std::set<fs::path> added;
        for (const fs::path& batch : listed()) {
            if (earlier.count(batch) == 0) {
                added.insert(batch);
            }
        }
        ASSERT_EQ(added.size(), 1u);
        const fs::path batch = *added.begin();
        acks.scriptStatuses({test.status});
        const std::size_t posts = acks.bodies().size();
        const std::size_t failures = count(test.failure);
        const std::size_t done = count("SyncEvents::BinaryDataDone");
        CoreLogCapture log;
        controller->syncRequested(false);
        if (test.status < 0) {
            ASSERT_TRUE(pumpMainLoopUntil([&] { return acks.bodies().size() > posts; }, 60s));
            ASSERT_EQ(controller->getState(), SyncState::SendingAcks);
            controller->syncRequested(false);
        }
        ASSERT_TRUE(pumpMainLoopUntil(
            [&] { return count(test.failure) > failures && controller->getState() == SyncState::NotSyncing; }, 60s));
        drainNamedQueues();
        EXPECT_EQ(count(test.failure), failures + 1);
        EXPECT_EQ(count("SyncEvents::BinaryDataDone"), done);
        EXPECT_EQ(log.matching(std::string("The sync failed: ") + test.failure).size(), 1u);
        EXPECT_TRUE(fs::exists(batch));

        const std::size_t requested = count("SyncEvents::SyncWasRequested");
        controller->syncRequested(false);
        ASSERT_TRUE(pumpMainLoopUntil(
            [&] {
                return count("SyncEvents::BinaryDataDone") > done && controller->getState() == SyncState::NotSyncing;
            },
            60s));
        drainNamedQueues();
        EXPECT_EQ(count("SyncEvents::SyncWasRequested"), requested + 1);
        EXPECT_GE(acks.bodies().size(), posts + 2);
        EXPECT_FALSE(fs::exists(batch));
        EXPECT_EQ(count(test.failure), failures + 1);
    }
}

// A request that comes while the machine replays (nothing can end that
// step from outside) is kept: the running sync completes and the requested
// one follows it at once, with no unhandled event logged.
TEST_F(SyncControllerLoopbackTest, ARequestDuringTheReplayIsKeptAndRunsRightAfterTheSync)
{
    ASSERT_NO_FATAL_FAILURE(open(3));
    CoreLogCapture log;
    // The machine's queue waits behind the request's step, so the machine
    // stands in the replay while the second request comes.
    struct Hold {
        std::atomic<bool> held{true};
        std::atomic<bool> holding{false};
    };
    const auto hold = std::make_shared<Hold>();
    controller->syncRequested(false);
    WorkQueue::sharedInstance().performOnMainWorkerThread([hold] {
        hold->holding = true;
        waitUntil([&] { return !hold->held.load(); }, 60s);
    });
    ASSERT_TRUE(pumpMainLoopUntil([&] { return hold->holding.load(); }, 60s));
    EXPECT_EQ(controller->getState(), SyncState::SyncingOffline);
    controller->syncRequested(false);
    hold->held = false;
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            return count("SyncEvents::BinaryDataDone") == 2 && controller->getState() == SyncState::NotSyncing;
        },
        120s));
    drainNamedQueues();
    EXPECT_EQ(count("SyncEvents::SyncWasRequested"), 2u);
    EXPECT_EQ(count("SyncEvents::OnlineSyncDone"), 2u);
    EXPECT_EQ(count("SyncEvents::SyncCancelled"), 0u);
    EXPECT_EQ(count("SyncEvents::AbortSync"), 0u);
    EXPECT_TRUE(log.matching("has no available transition").empty());
    EXPECT_TRUE(log.matching("aborting sync").empty());
    EXPECT_TRUE(log.matching("The sync failed").empty());
}

TEST_F(SyncControllerLoopbackTest, StartUpWithTimerSyncsOnGoesFromTheVerificationIntoASyncWithoutTheMarker)
{
    loadCorpus(3);
    fs::remove(marker());
    config->setScheduledSyncEnabled(true);
    nodes.holdNodesAfter(0);
    CoreLogCapture log;
    ASSERT_NO_FATAL_FAILURE(reopen());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return nodes.heldNodeRequests() > 0; }, 60s));
    EXPECT_EQ(controller->getState(), SyncState::SyncingOnline);
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_EQ(count("SyncEvents::SyncWasRequested"), 0u);
    ASSERT_NO_FATAL_FAILURE(expectFinishedVerificationFirst(controller->getProgressTracker()));
    const std::vector<std::string> entered = enteredStates(log);
    ASSERT_GE(entered.size(), 2u);
    EXPECT_EQ(entered[0], "VerifyingIndex");
    EXPECT_EQ(entered[1], "SyncingOffline");

    nodes.releaseHeld(true);
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] { return count("SyncEvents::BinaryDataDone") == 1 && controller->getState() == SyncState::NotSyncing; },
        120s));
    for (std::int64_t id : corpus.documents) {
        EXPECT_TRUE(indexed(id)) << id;
    }
}

TEST_F(SyncControllerLoopbackTest, TwoLiveBlockersRefuseARequestAndReleasingThemStartsThePendingRetry)
{
    ASSERT_NO_FATAL_FAILURE(open(3));
    boost::shared_ptr<SyncBlocker> first = controller->makeSyncBlocker();
    boost::shared_ptr<SyncBlocker> second = controller->makeSyncBlocker();
    {
        CoreLogCapture log;
        controller->syncRequested(false);
        ASSERT_TRUE(pumpMainLoopUntil([&] { return count("SyncEvents::SyncCancelled") == 1; }, 30s));
        drainNamedQueues();
        EXPECT_EQ(log.matching("Skipping sync because syncBlocked == 2").size(), 1u);
        EXPECT_EQ(count("SyncEvents::SyncWasRequested"), 0u);
        EXPECT_EQ(controller->getState(), SyncState::NotSyncing);
    }
    controller->setNeedsRetry(true);
    first.reset();
    drainNamedQueues();
    EXPECT_EQ(count("SyncEvents::SyncWasRequested"), 0u);
    second.reset();
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] { return count("SyncEvents::BinaryDataDone") == 1 && controller->getState() == SyncState::NotSyncing; },
        120s));
    EXPECT_EQ(count("SyncEvents::SyncWasRequested"), 1u);
    for (std::int64_t id : corpus.documents) {
        EXPECT_TRUE(indexed(id)) << id;
    }
}

// An index whose segment files are gone at the next start fails the
// verification: the user is asked, a No leaves it, a Yes rebuilds it and
// queues a full acknowledgement, which the next sync sends.
TEST_F(SyncControllerLoopbackTest, AnIndexFoundBrokenAtStartUpIsRebuiltOnlyWhenTheUserAgrees)
{
    ASSERT_NO_FATAL_FAILURE(open(3));
    ASSERT_NO_FATAL_FAILURE(syncAndWaitFor("SyncEvents::BinaryDataDone"));
    const fs::path index = store->getBasePath() / "NodeIndex";
    const auto fullBodies = [&] {
        const auto bodies = acks.bodies();
        return static_cast<std::size_t>(std::count_if(bodies.begin(), bodies.end(), [](const std::string& body) {
            return body.find("\"FULL\"") != std::string::npos;
        }));
    };
    for (const Dialogs::DialogResult answer : {Dialogs::DialogResult::No, Dialogs::DialogResult::Yes}) {
        const bool yes = answer == Dialogs::DialogResult::Yes;
        SCOPED_TRACE(yes ? "yes" : "no");
        ASSERT_NO_FATAL_FAILURE(closeSession());
        for (fs::directory_iterator it(index), end; it != end; ++it) {
            if (it->path().filename().string().rfind("segments", 0) == 0) {
                fs::remove(it->path());
            }
        }
        DialogTestResponder responder({answer});
        CoreLogCapture log;
        ASSERT_NO_FATAL_FAILURE(reopen());
        ASSERT_TRUE(pumpMainLoopUntil([&] { return !responder.dialogs().empty(); }, 30s));
        const Dialogs::ShowDialogEventPtr dialog = responder.dialogs().front();
        EXPECT_EQ(dialog->getText().rfind("VelmorDocs has detected that its index is inconsistent.", 0), 0u);
        EXPECT_EQ(dialog->getCaption(), "Rebuild index");
        if (!yes) {
            ASSERT_TRUE(pumpMainLoopUntil(
                [&] { return !log.matching("Index needed rebuilding but user said no, not rebuilding.").empty(); }, 30s));
            ASSERT_TRUE(reach(SyncState::NotSyncing));
            drainNamedQueues();
            EXPECT_TRUE(log.matching("Rebuilding index").empty());
            EXPECT_EQ(fullBodies(), 0u);
            continue;
        }
        ASSERT_TRUE(pumpMainLoopUntil([&] { return !log.matching("Rebuilding index").empty(); }, 30s));
        ASSERT_TRUE(reach(SyncState::NotSyncing));
        // The rebuilt index is empty until the full acknowledgement has gone
        // and the server's tree has come again.
        ASSERT_NO_FATAL_FAILURE(syncAndWaitFor("SyncEvents::BinaryDataDone"));
        EXPECT_EQ(fullBodies(), 1u);
        ASSERT_NO_FATAL_FAILURE(syncAndWaitFor("SyncEvents::BinaryDataDone"));
        for (std::int64_t id : corpus.documents) {
            EXPECT_TRUE(indexed(id)) << id;
        }
    }
}

// The timer on the session's clock: the next request comes 60 s after a
// sync ends, and of two armings within 60 s only the later one syncs (the
// clock moves between armings, as real time does).
TEST_F(SyncControllerLoopbackTest, TheTimerSyncs60SecondsAfterTheEndAndOnlyTheLatestArmingCounts)
{
    ASSERT_NO_FATAL_FAILURE(open(3));
    config->setScheduledSyncEnabled(true);
    // The start-up's arming falls due 1 s before the one of the sync's end.
    scheduler.advance(1s);
    ASSERT_NO_FATAL_FAILURE(syncAndWaitFor("SyncEvents::BinaryDataDone"));
    const std::size_t requested = count("SyncEvents::SyncWasRequested");
    scheduler.advance(59s);
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(count("SyncEvents::SyncWasRequested"), requested);
    scheduler.advance(1s);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return count("SyncEvents::SyncWasRequested") > requested; }, 60s));
    // Comes to rest (a retry the session asks for may follow at once).
    const std::size_t settled = comeToRest();

    // Armed at that end and again 30 s later: the tasks of the earlier
    // armings find the time moved on.
    scheduler.advance(30s);
    controller->scheduleNextSync();
    scheduler.advance(30s);
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(count("SyncEvents::SyncWasRequested"), settled);
    scheduler.advance(30s);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return count("SyncEvents::SyncWasRequested") == settled + 1; }, 30s));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->getState() == SyncState::NotSyncing; }, 60s));
}

// A process syncing with the real controller is killed (SIGKILL) in its
// online pass, the server holding node replies; a new process on the same
// store completes its next sync with the server's whole tree.
TEST_F(SyncControllerLoopbackTest, AProcessKilledMidSyncCompletesItsNextSyncWithTheServersTree)
{
    SyncCorpusOptions options;
    options.documents = 12;
    corpus = loadSyncCorpus(options, device, nodes, libraries, files, acks);
    const auto runChild = [&](const std::string& mode, const std::string& errorFile) {
        ChildProcessOptions childOptions;
        childOptions.errorFile = (scratch / errorFile).string();
        childOptions.onLine = [&mode](const std::string& line) { return mode == "online" && line == "online"; };
        return runChildProcess({programBeside(VELMOR_CONTROLLER_CRASH_CHILD), server.url(),
                                server.anchorFile().string(), kControllerPassword, mode,
                                std::to_string(corpus.documents.front()), std::to_string(corpus.documents.size())},
                               childOptions);
    };

    nodes.holdNodesAfter(4);
    const ChildProcessRun killed = runChild("online", "killed.log");
    ASSERT_TRUE(killed.killed) << killed.exitCode;
    nodes.releaseHeld(true);

    const ChildProcessRun completed = runChild("complete", "completed.log");
    ASSERT_EQ(completed.exitCode, 0);
    ASSERT_FALSE(completed.lines.empty());
    EXPECT_EQ(completed.lines.back(), "done");
    std::vector<std::string> indexedIds(completed.lines.begin(), completed.lines.end() - 1);
    std::vector<std::string> expected;
    for (const auto& [id, node] : nodes.tree()) {
        expected.push_back("indexed " + std::to_string(id));
    }
    EXPECT_EQ(indexedIds, expected);
}

namespace {

// The last lines of a child's log, for a failure's message.
std::string logTail(const fs::path& file)
{
    const std::string text = fs::exists(file) ? readFile(file) : std::string();
    std::size_t start = text.size();
    for (int lines = 0; lines < 40 && start > 0; ++lines) {
        start = text.rfind('\n', start - 1);
        if (start == std::string::npos) {
            start = 0;
            break;
        }
    }
    return text.substr(start);
}

} // namespace

// An index rebuild killed at each of its file operations in turn (N = 1, 2,
// ... until one run completes it), the user standing by to agree to any
// rebuild he is asked for. A kill before the pending mark is on disk leaves
// the index as it was; after it, the restarted store finishes the rebuild
// without asking (its full acknowledgement reaches the server) and drops
// the mark. Either way the restart's sync brings every document of the
// server back into the index. Before each rebuild the server has every
// change acknowledged, so only the rebuild's full acknowledgement can bring
// them.
TEST_F(SyncControllerLoopbackTest, ARebuildKilledAtAnyFileOperationEndsWithEveryDocumentIndexed)
{
    SyncCorpusOptions options;
    options.documents = 4;
    corpus = loadSyncCorpus(options, device, nodes, libraries, files, acks);
    const auto runChild = [&](const std::string& mode, long crashAt) {
        ChildProcessOptions childOptions;
        childOptions.errorFile = (scratch / (mode + ".log")).string();
        childOptions.environment = {"REBUILD_CRASH_AT=" + std::to_string(crashAt)};
        return runChildProcess({programBeside(VELMOR_CONTROLLER_CRASH_CHILD), server.url(),
                                server.anchorFile().string(), kControllerPassword, mode,
                                std::to_string(corpus.documents.front()), std::to_string(corpus.documents.size())},
                               childOptions);
    };
    const fs::path storeFolder = DataStoreImpl::getBasePath(DeviceApiModel::databaseIdFor("alice"));
    const fs::path pendingMark = storeFolder / "RebuildPending";
    std::vector<std::string> everyDocument;
    for (const std::int64_t id : corpus.documents) {
        everyDocument.push_back("indexed " + std::to_string(id));
    }
    everyDocument.push_back("done");
    const auto unacknowledged = [&] {
        std::string open;
        for (const SyncAckModel::Change& change : acks.journal(device)) {
            if (!change.acknowledged) {
                open += " " + std::to_string(change.node) + " " + change.changeType;
            }
        }
        return open;
    };
    const auto fullAcknowledgements = [&] {
        const auto bodies = acks.bodies();
        return std::count_if(bodies.begin(), bodies.end(), [](const std::string& body) {
            const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
            return json.is_object() && json.value("acknowledgementType", "") == "FULL";
        });
    };

    const ChildProcessRun first = runChild("settled", 0);
    ASSERT_EQ(first.exitCode, 0) << logTail(scratch / "settled.log");
    ASSERT_EQ(first.lines, everyDocument);
    ASSERT_TRUE(fs::is_directory(storeFolder));
    bool rebuilt = false;
    for (long crashAt = 1; !rebuilt; ++crashAt) {
        SCOPED_TRACE("killed at file operation " + std::to_string(crashAt));
        ASSERT_LT(crashAt, 300) << "the rebuild never completed";
        ASSERT_EQ(unacknowledged(), "");
        const ChildProcessRun rebuild = runChild("rebuild", crashAt);
        rebuilt = rebuild.exitCode == 0;
        if (!rebuilt) {
            ASSERT_EQ(rebuild.exitCode, 77) << logTail(scratch / "rebuild.log");
        } else {
            ASSERT_EQ(rebuild.lines, std::vector<std::string>{"rebuilt"});
            EXPECT_FALSE(fs::exists(pendingMark));
        }
        const bool begun = fs::exists(pendingMark);
        const auto fullBefore = fullAcknowledgements();
        const ChildProcessRun restarted = runChild("settled", 0);
        ASSERT_EQ(restarted.exitCode, 0) << logTail(scratch / "settled.log");
        EXPECT_EQ(restarted.lines, everyDocument) << logTail(scratch / "settled.log");
        EXPECT_EQ(fullAcknowledgements() - fullBefore, begun || rebuilt ? 1 : 0);
        EXPECT_FALSE(fs::exists(pendingMark));
    }
}

