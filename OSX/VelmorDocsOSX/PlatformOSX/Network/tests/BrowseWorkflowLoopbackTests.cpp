// The browse state, and the states and platform workflows that answer
// first syncs, end to end: a real session logged in to the loopback
// device-API server, the data store the login opens (real node index and
// workspaces), and controllers driven as the workflow machine drives them.
// The sync machine is a stand-in that starts a real online run of the store
// for each accepted request, so the server sees the sync list and the run
// waits on the browse state's answer to its ConfirmSync.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/SyncAckQueue.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/Data/SyncIndexFresh.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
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
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoggedInStoreTest.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/RunningSyncController.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/SyncRunStoreMakers.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/UUID.h"
#include "TestSupport/Loopback/SyncAckModel.h"
#include "TestSupport/Loopback/SyncListModel.h"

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
constexpr std::int64_t kMiB = 1024 * 1024;

class BrowseWorkflowLoopbackTest : public LoggedInStoreTest {
protected:
    BrowseWorkflowLoopbackTest() : LoggedInStoreTest(kBrowsePassword)
    {
        EventBus::sharedInstance().subscribe([this](const EventPtr&) { ++cancelled; }, kBrowseCancelledId,
                                             typeid(SyncEvents::SyncCancelled));
        RecordingPathWorkflow::install(&workflow);
        DataStoreImpl::Makers makers = syncRunMakers(downloads, history);
        makers.syncController = [this](const DataStorePtr& dataStore) {
            syncController->store = dataStore;
            return syncController;
        };
        DataStoreImpl::setMakers(makers);
        // One synced library's three documents.
        for (std::int64_t id : {301, 302, 303}) {
            SyncListModel::ServerNode node;
            node.id = id;
            node.name = "Board paper " + std::to_string(id);
            node.size = 2000 + id;
            nodes.putNode(node);
        }
    }

    ~BrowseWorkflowLoopbackTest() override
    {
        if (controller) {
            controller->exit();
        }
        for (const boost::shared_ptr<ConfirmSync>& confirm : workflowConfirmations()) {
            confirm->veto();
        }
        pumpMainLoopUntil([this] { return !syncController->running; }, 30s);
        drainNamedQueues();
        EventBus::sharedInstance().unsubscribe(kBrowseCancelledId);
        controller.reset();
        syncController->acks.reset();
        if (session) {
            session->shutdownDatastore();
        }
        stopSession();
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
        PathWorkflow::setMaker({});
        LoginWorkflow::setMaker({});
    }

    // Logs in (the login opens the store) and makes the browse controller.
    void logIn()
    {
        ASSERT_NO_FATAL_FAILURE(login());
        ASSERT_TRUE(pumpMainLoopUntil([this] { return session->isDataStoreAvailable(); }, 30s));
        store = boost::dynamic_pointer_cast<DataStoreImpl>(session->getDataStore());
        ASSERT_TRUE(store);
        syncController->acks
            = boost::make_shared<SyncAckQueue>(syncController, store, store->getBasePath() / "SyncAck");
        for (const EventPtr& event : app.processedEvents()) {
            if (const auto available = boost::dynamic_pointer_cast<ServerStatus::DataStoreAvailable>(event)) {
                storeAvailable = available;
            }
        }
        ASSERT_TRUE(storeAvailable);
        controller = std::make_unique<PathWorkflowController>();
    }

    // What the machine does on entering the browse state.
    void enter()
    {
        controller->event(*storeAvailable);
        controller->entry();
    }

    bool waitForRuns(int count) { return pumpMainLoopUntil([&] { return syncController->done >= count; }, 60s); }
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

    const SyncAckModel::Device device{"alice", InstallID::sharedInstance().getDevicePart()};
    SyncAckModel acks{server, model};
    SyncListModel nodes{server, model, acks, device};
    const boost::shared_ptr<RunningSyncController> syncController = boost::make_shared<RunningSyncController>();
    const boost::shared_ptr<FakeDownloadQueue> downloads = boost::make_shared<FakeDownloadQueue>();
    const boost::shared_ptr<FakeRecentGroupFactory> history = boost::make_shared<FakeRecentGroupFactory>();
    boost::shared_ptr<RecordingPathWorkflow> workflow;
    boost::shared_ptr<ServerStatus::DataStoreAvailable> storeAvailable;
    std::unique_ptr<PathWorkflowController> controller;
    std::atomic<int> cancelled{0};
};

} // namespace

TEST_F(BrowseWorkflowLoopbackTest, EnteringSyncsOnceAndASmallFirstSyncGoesAheadWithoutAsking)
{
    nodes.setTotalDownloadSize(kMiB);
    ASSERT_NO_FATAL_FAILURE(logIn());
    enter();
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_EQ(syncController->count("syncRequested(false)"), 1u);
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
    EXPECT_EQ(syncController->count("syncRequested(false)"), 1u);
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
    EXPECT_EQ(syncController->done.load(), 0);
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
    EXPECT_EQ(syncController->count("syncRequested(true)"), 0u);

    // More changes on the server meanwhile: another sync follows this one.
    app.raiseEvent(boost::make_shared<AppEvents::AdditionalSyncRequested>(), DispatchType::WorkerThread);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return syncController->count("setNeedsRetry(true)") == 1; }));

    // Entering again while the run waits asks for nothing and still loads
    // the edit state afresh.
    controller->exit();
    const boost::shared_ptr<EditState> before = workflow->getEditState();
    enter();
    EXPECT_NE(workflow->getEditState(), before);
    EXPECT_EQ(syncController->count("syncRequested(false)"), 1u);

    nodes.setTotalDownloadSize(kMiB);
    workflowConfirmations().front()->accept();
    ASSERT_TRUE(waitForRuns(2));
    EXPECT_EQ(newLists(), 2u);
    EXPECT_EQ(syncController->started.load(), 2);
    drainNamedQueues();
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
    EXPECT_EQ(syncController->count("syncRequested(false)"), 1u);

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
    enter();
    ASSERT_TRUE(waitForRuns(1));
    ASSERT_EQ(syncController->runs().size(), 1u);
    EXPECT_FALSE(syncController->runs().front()->wasVetoed());
    EXPECT_TRUE(indexed(301) && indexed(302) && indexed(303));
}

TEST_F(BrowseWorkflowLoopbackTest, WithoutAViewFirstSyncsAreRefusedUntilTheForeground)
{
    Zyr::ChannelContainer::GetChannel("NoViewController")->SetThreshold(Zyr::Channel::DEBUG);
    nodes.setTotalDownloadSize(kMiB);
    ASSERT_NO_FATAL_FAILURE(logIn());
    NoViewController noView;
    noView.event(AppEvents::ViewDestroyed());
    for (int run = 1; run <= 2; ++run) {
        syncController->syncRequested(false);
        ASSERT_TRUE(waitForRuns(run));
        EXPECT_TRUE(syncController->runs().back()->wasVetoed()) << run;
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
    EXPECT_EQ(syncController->done.load(), 2) << "the third run waits for an answer";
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

    // An attempt whose token is not the session's: refused, nothing sent.
    const std::size_t requestsBefore = server.requests().size();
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
    EXPECT_EQ(server.requests().size(), requestsBefore);

    // A failure while signed in ends the session, and is shown.
    const auto endedSession = [&] { return !requestsTo("GET", "/device/authorization/logout").empty(); };
    ASSERT_TRUE(app.isAuthenticated());
    login.event(LoginStatus::LoginFailure(LoginStatus::LoginFailure::SERVER_UNAVAILABLE, "gone"));
    EXPECT_FALSE(app.isAuthenticated());
    EXPECT_EQ(loginWorkflow->texts().back(), "showLoginStatus failure SERVER_UNAVAILABLE: gone");
    EXPECT_TRUE(pumpMainLoopUntil(endedSession, 30s));
}
