// The browse state, and the states and platform workflows that answer
// first syncs, end to end: a real session logged in to the loopback
// device-API server, the data store the login opens (real node index and
// workspaces, sync controller, queues and recent groups), and controllers
// driven as the workflow machine drives them. The server holds one synced
// library of three documents; each sync the browse state asks for runs every
// phase against it, and its online pass waits on the browse state's answer
// to its ConfirmSync. The sync controller gets the session's manual
// scheduler, so timer syncs come only when a test moves the clock.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Data/LocalDataStore.h"
#include "Keldar/Data/RecentGroupFactory.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/SyncControllerImpl.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/Interface/EditState.h"
#include "Keldar/InstallID.h"
#include "Keldar/Interface/ProgressTracker.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/LoginState.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/Server/AuthToken.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/Workflow/LoginWorkflowController.h"
#include "Keldar/Workflow/NoViewController.h"
#include "Keldar/Workflow/PathWorkflowController.h"
#include "Keldar/Workflow/WorkflowStateController.h"
#include "Keldar/Workflow/tests/RecordingLoginWorkflow.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/PlatformWorkflows.h"
#include "Ostrum/Debug/Channel.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "Keldar/Workflow/tests/RecordingPathWorkflow.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/tests/BrowseStateLoopbackTest.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/UUID.h"
#include "TestSupport/Loopback/SyncCorpusLoader.h"
#include "TestSupport/Loopback/UploadModel.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
using ChannelNodeID = NodeIDConcreteType<NodeIDTypes::ChannelNode_type>;

const std::string kBrowsePassword = "Quarry-Lantern-72";
constexpr HandlerId kBrowseCancelledId = 60701;
constexpr HandlerId kBrowseSyncEventsId = 60702;
constexpr std::int64_t kMiB = 1024 * 1024;

class BrowseWorkflowLoopbackTest : public BrowseStateLoopbackTest {
protected:
    BrowseWorkflowLoopbackTest() : BrowseStateLoopbackTest(kBrowsePassword)
    {
        EventBus& bus = EventBus::sharedInstance();
        bus.subscribe([this](const EventPtr&) { ++cancelled; }, kBrowseCancelledId,
                      typeid(SyncEvents::SyncCancelled));
        const EventHandler record = [this](const EventPtr& event) {
            const std::string name = EventBus::getEventTypeName(event);
            std::lock_guard<std::mutex> lock(syncEventsMutex_);
            syncEvents_.push_back(name);
        };
        for (const std::type_info* type : {&typeid(SyncEvents::SyncWasRequested), &typeid(SyncEvents::OnlineSyncDone),
                                           &typeid(SyncEvents::OnlineSyncFailed)}) {
            bus.subscribe(record, kBrowseSyncEventsId, *type);
        }
    }

    ~BrowseWorkflowLoopbackTest() override
    {
        // A pending first sync would hold the run open past the fixture.
        for (const boost::shared_ptr<ConfirmSync>& confirm : workflowConfirmations()) {
            confirm->veto();
        }
        EventBus::sharedInstance().unsubscribe(kBrowseCancelledId);
        EventBus::sharedInstance().unsubscribe(kBrowseSyncEventsId);
        LoginWorkflow::setMaker({});
    }

    // Online passes ended (accepted or vetoed), with the controller at rest.
    std::size_t runsDone() const { return count("SyncEvents::OnlineSyncDone") + count("SyncEvents::OnlineSyncFailed"); }
    bool waitForRuns(std::size_t runs)
    {
        return pumpMainLoopUntil(
            [&] { return runsDone() >= runs && syncController->getState() == SyncState::NotSyncing; }, 120s);
    }
    std::size_t requests() const { return count("SyncEvents::SyncWasRequested"); }
    std::size_t count(const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(syncEventsMutex_);
        return static_cast<std::size_t>(std::count(syncEvents_.begin(), syncEvents_.end(), name));
    }
    std::int64_t lastFullSync() const { return config->getLoginState()->getLastFullSyncCompleted(); }
    bool waitForConfirmations(std::size_t count)
    {
        return pumpMainLoopUntil([&] { return workflowConfirmations().size() >= count; }, 60s);
    }
    std::vector<boost::shared_ptr<ConfirmSync>> workflowConfirmations() const
    {
        // Recorded on the main thread, where the test reads them.
        return workflow ? workflow->confirmations : std::vector<boost::shared_ptr<ConfirmSync>>();
    }
    bool indexed(std::int64_t id) const
    {
        return static_cast<bool>(store->getNodeIndex()->getNodeFromIndex(ChannelNodeID(id)));
    }
    std::size_t newLists() const
    {
        const std::vector<std::string> pages = nodes.pageRequests();
        return static_cast<std::size_t>(std::count(pages.begin(), pages.end(), "true"));
    }

    std::atomic<int> cancelled{0};

private:
    mutable std::mutex syncEventsMutex_;
    std::vector<std::string> syncEvents_;
};

} // namespace

TEST_F(BrowseWorkflowLoopbackTest, EnteringSyncsOnceAndASmallFirstSyncGoesAheadWithoutAsking)
{
    nodes.setTotalDownloadSize(kMiB);
    ASSERT_NO_FATAL_FAILURE(logIn());
    enter();
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_EQ(requests(), 1u);
    EXPECT_FALSE(syncController->isSyncInProgress());
    EXPECT_EQ(newLists(), 1u);
    EXPECT_TRUE(indexed(301) && indexed(302) && indexed(303));
    EXPECT_TRUE(workflow->textsStarting("confirmSync").empty());
    EXPECT_EQ(cancelled.load(), 0);
    ASSERT_TRUE(workflow->getEditState()) << "the entry went on to the edit state";
}

TEST_F(BrowseWorkflowLoopbackTest, TheWorkflowMachineTakesTheLoginsStoreIntoBrowseWhichSyncsUntilLogout)
{
    nodes.setTotalDownloadSize(kMiB);
    ASSERT_NO_FATAL_FAILURE(logIn());
    controller.reset(); // the machine's own browse state drives this run
    boost::shared_ptr<RecordingLoginWorkflow> loginWorkflow;
    RecordingLoginWorkflow::install(&loginWorkflow);
    WorkflowStateController machine;
    machine.start();
    int regionInEntry = -1;
    workflow->onEntry = [&] { regionInEntry = machine.currentStates()[0]; };

    machine.processEvent(storeAvailable);
    EXPECT_EQ(regionInEntry, 2);
    EXPECT_EQ(machine.currentStates(), (std::array<int, 2>{3, 0}));
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_EQ(requests(), 1u);
    EXPECT_TRUE(indexed(301) && indexed(302) && indexed(303));

    // A late success has no row in browse and leaves it be.
    machine.processEvent(boost::make_shared<LoginStatus::LoginSuccess>(boost::shared_ptr<ServerModel::UserDTO>()));
    EXPECT_EQ(machine.currentStates(), (std::array<int, 2>{3, 0}));

    const std::size_t loginCallsBefore = loginWorkflow->texts().size();
    machine.processEvent(boost::make_shared<AppEvents::Logout>());
    EXPECT_EQ(machine.currentStates(), (std::array<int, 2>{2, 0}));
    EXPECT_GT(loginWorkflow->texts().size(), loginCallsBefore); // the login entry ran again
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !workflow->textsStarting("reset").empty(); }));
    machine.stop();
}

TEST_F(BrowseWorkflowLoopbackTest, ALargeFirstSyncWaitsForTheUser)
{
    nodes.setTotalDownloadSize(20 * kMiB);
    ASSERT_NO_FATAL_FAILURE(logIn());
    enter();
    ASSERT_TRUE(waitForConfirmations(1));
    EXPECT_EQ(workflow->textsStarting("confirmSync"), std::vector<std::string>{"confirmSync true false"});
    drainNamedQueues();
    EXPECT_EQ(runsDone(), 0u);
    EXPECT_TRUE(nodes.nodeRequests().empty());

    workflowConfirmations().front()->accept();
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_TRUE(indexed(301) && indexed(302) && indexed(303));
}

TEST_F(BrowseWorkflowLoopbackTest, AFirstSyncLargerThanTheDiskAsksWithBothFlags)
{
    nodes.setTotalDownloadSize(std::int64_t{1} << 60);
    ASSERT_NO_FATAL_FAILURE(logIn());
    enter();
    ASSERT_TRUE(waitForConfirmations(1));
    EXPECT_EQ(workflow->textsStarting("confirmSync"), std::vector<std::string>{"confirmSync true true"});
    workflowConfirmations().front()->veto();
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_FALSE(indexed(301));
}

TEST_F(BrowseWorkflowLoopbackTest, RequestsDuringASyncAreRetriedOrCancelled)
{
    nodes.setTotalDownloadSize(20 * kMiB);
    ASSERT_NO_FATAL_FAILURE(logIn());
    enter();
    ASSERT_TRUE(waitForConfirmations(1));

    // The platform's own request while the run waits: one SyncCancelled,
    // and the download queue is not told to forget anything.
    workflow->requestSync(true);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return cancelled.load() >= 1; }));
    EXPECT_EQ(requests(), 1u);

    // More changes on the server meanwhile: another sync follows this one.
    app.raiseEvent(boost::make_shared<AppEvents::AdditionalSyncRequested>(), DispatchType::WorkerThread);
    drainNamedQueues();

    // Entering again while the run waits asks for nothing and still loads
    // the edit state afresh.
    controller->exit();
    const boost::shared_ptr<EditState> before = workflow->getEditState();
    enter();
    EXPECT_NE(workflow->getEditState(), before);
    drainNamedQueues();
    EXPECT_EQ(requests(), 1u);

    nodes.setTotalDownloadSize(kMiB);
    workflowConfirmations().front()->accept();
    ASSERT_TRUE(waitForRuns(2));
    EXPECT_EQ(newLists(), 2u);
    drainNamedQueues();
    EXPECT_EQ(runsDone(), 2u);
    EXPECT_EQ(requests(), 2u) << "the retry is the controller's own request";
    EXPECT_EQ(cancelled.load(), 1);
}

TEST_F(BrowseWorkflowLoopbackTest, ARequestTheWaitingSyncCannotTakeKeepsTheDownloadFailures)
{
    // The server refuses document 303's data six times: the first run gives
    // it up in its download phase, whether or not the queue tried it during
    // the online pass (each download phase starts with a clean slate).
    files.scriptStatuses(303, std::vector<int>(6, 503));
    nodes.setTotalDownloadSize(kMiB);
    ASSERT_NO_FATAL_FAILURE(logIn());
    enter();
    ASSERT_TRUE(waitForRuns(1));
    const boost::shared_ptr<DownloadQueue> downloads = store->getDownloadQueue();
    const NodeIDPtr refused = NodeID::makeChannelNodeID(303);
    ASSERT_EQ(downloads->getFailureCount(), 1u) << files.answers(303).size() << " answers";
    ASSERT_TRUE(downloads->isNodeDataFailedToDownload(refused));

    // A second run waits for the user: a request that asks to forget the
    // failures is cancelled, and the failure stays recorded.
    nodes.setTotalDownloadSize(20 * kMiB);
    syncController->syncRequested(false);
    ASSERT_TRUE(waitForConfirmations(1));
    ASSERT_FALSE(syncController->canRequestSync());
    workflow->requestSync(true);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return cancelled.load() >= 1; }));
    drainNamedQueues();
    EXPECT_EQ(cancelled.load(), 1);
    EXPECT_EQ(requests(), 2u);
    EXPECT_EQ(downloads->getFailureCount(), 1u);
    EXPECT_TRUE(downloads->isNodeDataFailedToDownload(refused));

    // Once the run is over the same request is taken and forgets them, and
    // the document's data arrives in the end.
    workflowConfirmations().front()->accept();
    ASSERT_TRUE(waitForRuns(2));
    ASSERT_TRUE(syncController->canRequestSync());
    nodes.setTotalDownloadSize(kMiB);
    workflow->requestSync(true);
    EXPECT_EQ(downloads->getFailureCount(), 0u);
    EXPECT_FALSE(downloads->isNodeDataFailedToDownload(refused));
    ASSERT_TRUE(waitForRuns(3));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return files.answers(303).back() == 200; }, 60s));
    EXPECT_EQ(cancelled.load(), 1);
}

TEST_F(BrowseWorkflowLoopbackTest, ServerComingOnlineWithScheduledSyncsOffRequestsNothing)
{
    nodes.setTotalDownloadSize(kMiB);
    ASSERT_NO_FATAL_FAILURE(logIn());
    enter();
    ASSERT_TRUE(waitForRuns(1));
    session->setScheduledSyncEnabled(false);
    app.raiseEvent(boost::make_shared<ServerStatus::CameOnline>(session), DispatchType::WorkerThread);
    drainNamedQueues();
    EXPECT_EQ(requests(), 1u);

    session->setScheduledSyncEnabled(true);
    app.raiseEvent(boost::make_shared<ServerStatus::CameOnline>(session), DispatchType::WorkerThread);
    ASSERT_TRUE(waitForRuns(2));
    EXPECT_EQ(newLists(), 2u);
}

TEST_F(BrowseWorkflowLoopbackTest, TheHeadlessBrowseWorkflowAcceptsEveryFirstSync)
{
    PlatformWorkflows::registerMakers();
    nodes.setTotalDownloadSize(std::int64_t{1} << 60);
    ASSERT_NO_FATAL_FAILURE(logIn());
    const std::int64_t before = lastFullSync();
    enter();
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_EQ(requests(), 1u);
    // Not vetoed: the run completed and counts as a full sync.
    EXPECT_GT(lastFullSync(), before);
    EXPECT_TRUE(indexed(301) && indexed(302) && indexed(303));
}

TEST_F(BrowseWorkflowLoopbackTest, WithoutAViewFirstSyncsAreRefusedUntilTheForeground)
{
    Zyr::ChannelContainer::GetChannel("NoViewController")->SetThreshold(Zyr::Channel::DEBUG);
    nodes.setTotalDownloadSize(kMiB);
    ASSERT_NO_FATAL_FAILURE(logIn());
    NoViewController noView;
    noView.event(AppEvents::ViewDestroyed());
    const std::int64_t before = lastFullSync();
    for (std::size_t run = 1; run <= 2; ++run) {
        syncController->syncRequested(false);
        ASSERT_TRUE(waitForRuns(run));
        // Vetoed: no full sync is recorded.
        EXPECT_EQ(lastFullSync(), before) << run;
    }
    EXPECT_FALSE(indexed(301));

    // Back in the foreground, signed in within the policy's limit: browsing
    // is restored and nothing refuses the next first sync.
    const auto loginState = session->getConfig()->getLoginState();
    loginState->setBackgroundedTimeToNow();
    loginState->setForegroundedTime(loginState->getBackgroundedTime());
    CoreLogCapture log;
    const std::size_t fed = app.processedEvents().size();
    noView.event(AppEvents::BecameForeground());
    EXPECT_EQ(log.matching("restoring browse workflow for").size(), 1u);
    // The session announces its store again; no logout, no login screen.
    const std::vector<EventPtr> processed = app.processedEvents();
    for (auto event = processed.begin() + static_cast<std::ptrdiff_t>(fed); event != processed.end(); ++event) {
        EXPECT_EQ((*event)->getTypeName(), "ServerStatus::DataStoreAvailable");
    }

    HasEventHandlers watcher;
    std::mutex pendingMutex;
    boost::shared_ptr<ConfirmSync> pending;
    EventBus::sharedInstance().subscribe(
        [&](const EventPtr& event) {
            std::lock_guard<std::mutex> lock(pendingMutex);
            pending = boost::dynamic_pointer_cast<ConfirmSync>(event);
        },
        watcher.nextHandlerId(), typeid(ConfirmSync));
    syncController->syncRequested(false);
    ASSERT_TRUE(pumpMainLoopUntil([&] {
        std::lock_guard<std::mutex> lock(pendingMutex);
        return static_cast<bool>(pending);
    }));
    drainNamedQueues();
    EXPECT_EQ(runsDone(), 2u) << "the third run waits for an answer";
    watcher.unsubscribeAll();
    pending->accept();
    ASSERT_TRUE(waitForRuns(3));
    EXPECT_TRUE(indexed(301));
    noView.exit();

    // Over the limit the user is logged out.
    loginState->setBackgroundedTime(loginState->getForegroundedTime() - 24LL * 3600 * 1000);
    noView.event(AppEvents::BecameForeground());
    ASSERT_FALSE(app.processedEvents().empty());
    EXPECT_EQ(app.processedEvents().back()->getTypeName(), "AppEvents::Logout");
}

TEST_F(BrowseWorkflowLoopbackTest, TheLoginStateEndsAnAuthenticatedSessionBeforeShowingAFailure)
{
    boost::shared_ptr<RecordingLoginWorkflow> loginWorkflow;
    RecordingLoginWorkflow::install(&loginWorkflow);
    nodes.setTotalDownloadSize(kMiB);
    ASSERT_NO_FATAL_FAILURE(logIn());
    LoginWorkflowController login;

    // An attempt whose token is not the session's: refused, nothing sent to
    // the login routes (the session's own sync may still be asking for its
    // lists meanwhile).
    const auto loginRequests = [&] {
        std::size_t n = 0;
        for (const auto& request : server.requests()) {
            n += request.target.rfind("/device/authorization/", 0) == 0;
        }
        return n;
    };
    const std::size_t requestsBefore = loginRequests();
    CoreLogCapture log;
    login.doLoginAction(boost::make_shared<AuthToken>());
    EXPECT_EQ(log.matching("Tried to do the login action for a token other than the middleware token for the "
                           "current server.")
                  .size(),
              1u);
    const auto failure = boost::dynamic_pointer_cast<LoginStatus::LoginFailure>(app.processedEvents().back());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->getLoginStatus(), "Token Error");
    EXPECT_EQ(failure->getMessage(), LoginWorkflowController::TOKEN_ERROR_MESSAGE);
    drainNamedQueues();
    EXPECT_EQ(loginRequests(), requestsBefore);

    // A failure while signed in ends the session, and is shown.
    const auto endedSession = [&] { return !requestsTo("GET", "/device/authorization/logout").empty(); };
    ASSERT_TRUE(app.isAuthenticated());
    login.event(LoginStatus::LoginFailure(LoginStatus::LoginFailure::SERVER_UNAVAILABLE, "gone"));
    EXPECT_FALSE(app.isAuthenticated());
    EXPECT_EQ(loginWorkflow->texts().back(), "showLoginStatus failure SERVER_UNAVAILABLE: gone");
    EXPECT_TRUE(pumpMainLoopUntil(endedSession, 30s));
}

TEST_F(BrowseWorkflowLoopbackTest, ALocalFileUploadedThroughTheQueueIsSwappedForTheServerDocument)
{
    // Only here: its node route takes over the sync list's node requests.
    UploadModel uploads{server, model};
    nodes.setTotalDownloadSize(kMiB);
    ASSERT_NO_FATAL_FAILURE(logIn());
    enter();
    ASSERT_TRUE(waitForRuns(1));

    // A local document of the application's own local store (the one the
    // data store registered), viewed so that it is in the recent history,
    // and queued for upload below server node 301; the next sync sends it.
    // Its data is found through the application's current store.
    app.setDataStore(store);
    const boost::shared_ptr<LocalDataStore> local = app.getLocalDataStore();
    ASSERT_TRUE(local);
    const boost::filesystem::path source = scratch.path() / "Minutes.txt";
    writeFile(source, "minutes of the board");
    const NodePtr document = local->copyFileIntoLocalStore(source, "text/plain");
    ASSERT_TRUE(document);
    const NodeIDPtr localId = document->getIDPtr();
    const auto history = store->getRecentGroupFactory();
    Node::nodeWasViewed(localId, NodeViewedAction::View, "");
    history->updateRotation(localId, 90.0);
    ASSERT_EQ(history->getRotation(localId), 90.0) << "the local document is in the history";
    document->setUploadDestination(NodeID::makeChannelNodeID(301));
    store->getUploadQueue()->enqueue(document, "");

    // The sync the login's coming online starts may still be under way; a
    // request then is answered with SyncCancelled and ends that run, so it
    // is made again once the controller is at rest.
    int answeredCancelled = cancelled.load();
    syncController->syncRequested(false);
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            if (cancelled.load() > answeredCancelled && syncController->getState() == SyncState::NotSyncing) {
                answeredCancelled = cancelled.load();
                syncController->syncRequested(false);
            }
            return !workflow->textsStarting("notifySwapAvailable").empty();
        },
        60s))
        << uploads.posts().size() << " upload posts, " << store->getUploadQueue()->getUploadItems().size()
        << " queued, " << requests() << " syncs requested, " << runsDone() << " done";
    ASSERT_TRUE(waitForRuns(2));
    const std::vector<UploadModel::Document> sent = uploads.documents();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().parent, 301);
    const NodeIDPtr serverId = NodeID::makeChannelNodeID(sent.front().id);
    EXPECT_EQ(workflow->textsStarting("notifySwapAvailable"),
              std::vector<std::string>{"notifySwapAvailable " + localId->toString() + " " + serverId->toString()});
    EXPECT_FALSE(document->getUploadDestination());
    EXPECT_EQ(history->getRotation(serverId), 90.0);
    EXPECT_EQ(history->getRotation(localId), 0.0);
}
