// An outage end to end: a real session logged in to the loopback device-API
// server, with its real data store, sync controller, audit queue, policy
// controller and push channel, all of the session's timers on one manual
// clock. The server stops listening and starts again on the same port; the
// client must find it again and take up its work with no user action.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/SyncControllerImpl.h"
#include "Keldar/InstallID.h"
#include "Keldar/Security/AuditLog.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/Server/WebSocketManager.h"
#include "Keldar/Server/tests/TestWebSocketManagerMaker.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/ConfirmSync.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/WebSocketClient.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/WebSocketManagerIOS.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoggedInStoreTest.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/AuditLogModel.h"
#include "TestSupport/Loopback/LoopbackWebSocket.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Loopback/SyncCorpusLoader.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

const std::string kOutagePassword = "Harbour-Lantern-31";
constexpr HandlerId kOutageConfirmHandlerId = 48311;

class ServerOutageLoopbackTest : public LoggedInStoreTest {
protected:
    ServerOutageLoopbackTest() : LoggedInStoreTest(kOutagePassword)
    {
        Zyr::ChannelContainer::GetChannel("Server")->SetThreshold(Zyr::Channel::DEBUG);
        policies.setMember("allowWebsockets", "true");
        config->saveSecurityPolicy(SecurityPolicy::make(JsonWrapper::make(policies.policyJson())), "");
        config->setScheduledSyncEnabled(true);
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        makers.syncController = [this](const DataStorePtr& dataStore) -> boost::shared_ptr<SyncController> {
            return boost::make_shared<SyncControllerImpl>(dataStore, &scheduler, [clock = &scheduler] { return clock->now(); });
        };
        DataStoreImpl::setMakers(makers);
        // The socket's own reconnects wait on a clock of their own that
        // never moves: only the session may open it again.
        setWebSocketManagerMaker([this](const ServerPtr& owner, const std::string& url) {
            return boost::make_shared<WebSocketManagerIOS>(owner, url, socketScheduler,
                                                           WebSocketClient::DefaultHandshakeTimeout);
        });
        // The workflow's stand-in: every sync run is accepted.
        EventBus::sharedInstance().subscribe(
            [](const EventPtr& event) { boost::dynamic_pointer_cast<ConfirmSync>(event)->accept(); },
            kOutageConfirmHandlerId, typeid(ConfirmSync));
    }

    ~ServerOutageLoopbackTest() override
    {
        EventBus::sharedInstance().unsubscribe(kOutageConfirmHandlerId);
        server.resumeListening();
        drainNamedQueues();
        controller.reset();
        store.reset();
        app.setDataStore({});
        stopSession();
        setWebSocketManagerMaker({});
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
    }

    std::size_t requestsUnder(const std::string& method, const std::string& path) const
    {
        const auto all = server.requests();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const RecordedRequest& request) {
            return request.method == method && request.target.compare(0, path.size(), path) == 0;
        }));
    }
    std::size_t syncLists() const { return requestsUnder("GET", SyncListModel::SyncListPath); }
    std::size_t policyRequests() const { return requestsUnder("GET", SecurityPolicyModel::PolicyPath); }

    bool socketOpen() const
    {
        const auto manager = session->getWebSocketManager();
        return sockets.openSessions() == 1 && manager && manager->isConnected();
    }

    // Moves the session's clock on by a second and waits until what fell
    // due has run and no ping is in flight.
    void tickOneSecond()
    {
        scheduler.advance(1s);
        ASSERT_TRUE(pumpMainLoopUntil(
            [&] {
                drainNamedQueues();
                return !session->getConnectionProbe() && !session->getMiddlewareTokenController()->isLoggingIn();
            },
            60s));
    }

    std::size_t pingsStarted() const { return log.matching("probeIsOnline attempts").size(); }

    const SyncAckModel::Device device{"alice", InstallID::sharedInstance().getDevicePart()};
    SyncAckModel acks{server, model};
    SyncListModel nodes{server, model, acks, device};
    SyncLibrariesModel libraries{server, model};
    FileDownloadModel files{server, model};
    SecurityPolicyModel policies{server, model};
    AuditLogModel audit{server, model};
    LoopbackWebSocket sockets{server, model};
    ManualScheduler socketScheduler;
    CoreLogCapture log;
    boost::shared_ptr<SyncControllerImpl> controller;
};

// Whether the session's renewal falls due while the server is away: its
// login fails, and the client is left signed in without a server session.
class ServerOutageRecoveryTest : public ServerOutageLoopbackTest, public ::testing::WithParamInterface<bool> {};

// Stopped for four minutes and started again on the same port: pings go out
// at most 15 s apart all along, the first one answered brings the session
// online (logging in again when its session lapsed meanwhile), the push
// channel opens again, a sync runs, and the timed audit sending, policy
// refresh and sync come back.
TEST_P(ServerOutageRecoveryTest, AServerStartedAgainOnTheSamePortIsFoundAndTheClientsWorkResumes)
{
    const bool sessionLapses = GetParam();
    SyncCorpusOptions options;
    options.documents = 2;
    loadSyncCorpus(options, device, nodes, libraries, files, acks);
    ASSERT_NO_FATAL_FAILURE(login());
    store = boost::dynamic_pointer_cast<DataStoreImpl>(session->getDataStore());
    ASSERT_TRUE(store);
    app.setDataStore(store);
    controller = boost::dynamic_pointer_cast<SyncControllerImpl>(store->getSyncController());
    ASSERT_TRUE(controller);
    // The start-up sync, then rest.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return syncLists() > 0 && controller->getState() == SyncState::NotSyncing; },
                                  120s));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return socketOpen(); }, 30s));

    // Going down, the server drops its sockets too.
    server.stopListening();
    sockets.closeAll();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return sockets.openSessions() == 0 && !session->getWebSocketManager()->isConnected(); },
                                  30s));
    session->writeAuditLogEntry(AuditLog::Search, "looked for the harbour charts", {}, {});

    // Four minutes away: the first timed job that reaches for the server
    // finds it gone, and from then on pings never pause longer than 15 s.
    std::vector<int> pingSeconds;
    std::size_t pings = pingsStarted();
    for (int second = 1; second <= 240; ++second) {
        if (sessionLapses && second == 90) {
            // What the renewal timer does when the session's time is up.
            const AuthTokenControllerPtr tokens = session->getMiddlewareTokenController();
            tokens->tryValidateOnline();
            ASSERT_TRUE(pumpMainLoopUntil([&] { return !tokens->isLoggingIn(); }, 60s));
            ASSERT_FALSE(tokens->getToken()->isOnlineAuthenticated());
        }
        ASSERT_NO_FATAL_FAILURE(tickOneSecond());
        const std::size_t now = pingsStarted();
        if (now > pings)
            pingSeconds.push_back(second);
        pings = now;
    }
    EXPECT_FALSE(session->isOnline());
    ASSERT_FALSE(pingSeconds.empty());
    EXPECT_LE(pingSeconds.front(), 61);
    int longestGap = 240 - pingSeconds.back();
    for (std::size_t i = 1; i < pingSeconds.size(); ++i)
        longestGap = std::max(longestGap, pingSeconds[i] - pingSeconds[i - 1]);
    EXPECT_LE(longestGap, 15) << "pings at " << ::testing::PrintToString(pingSeconds);

    // Back on the same port: within the longest delay the session is online
    // again, with nobody asking.
    const std::size_t syncListsBefore = syncLists();
    const std::size_t policiesBefore = policyRequests();
    const int auditBefore = audit.acceptedBatches();
    server.resumeListening();
    for (int second = 0; second < 16 && !session->isOnline(); ++second)
        ASSERT_NO_FATAL_FAILURE(tickOneSecond());
    ASSERT_TRUE(session->isOnline());

    // Without the clock moving: the push channel opens and a sync runs.
    EXPECT_TRUE(pumpMainLoopUntil([&] { return socketOpen(); }, 30s));
    EXPECT_TRUE(pumpMainLoopUntil([&] { return syncLists() > syncListsBefore; }, 60s));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->getState() == SyncState::NotSyncing; }, 120s));

    // Within 30 s the audit entry of the outage reaches the server and the
    // policy is asked for again; a minute after that sync the timer syncs.
    for (int second = 0; second < 31 && (audit.acceptedBatches() == auditBefore || policyRequests() == policiesBefore);
         ++second)
        ASSERT_NO_FATAL_FAILURE(tickOneSecond());
    EXPECT_GT(audit.acceptedBatches(), auditBefore);
    EXPECT_GT(policyRequests(), policiesBefore);
    // From the end of the last sync, which may still be running: the timer
    // is set when a sync ends, and a slow one ends ticks later.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->getState() == SyncState::NotSyncing; }, 120s));
    const std::size_t afterFirst = syncLists();
    for (int second = 0; second < 61 && syncLists() == afterFirst && !controller->isSyncInProgress(); ++second)
        ASSERT_NO_FATAL_FAILURE(tickOneSecond());
    EXPECT_TRUE(pumpMainLoopUntil([&] { return syncLists() > afterFirst; }, 60s));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->getState() == SyncState::NotSyncing; }, 120s));
    EXPECT_EQ(requestsTo("POST", DeviceApiModel::LoginPath).size(), sessionLapses ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(SessionLapses, ServerOutageRecoveryTest, ::testing::Bool());

// A re-probe that went out while the session was offline, overtaken by a
// login that brought the session online, then fails: that ping's failure is
// the session's news that the server is gone again, and the pings go on.
TEST_F(ServerOutageLoopbackTest, APingOvertakenByALoginThatFailsIsFollowedByAnother)
{
    config->setScheduledSyncEnabled(false);
    policies.setMember("allowWebsockets", "false");
    config->saveSecurityPolicy(SecurityPolicy::make(JsonWrapper::make(policies.policyJson())), "");
    ASSERT_NO_FATAL_FAILURE(login());
    const AuthTokenControllerPtr tokens = session->getMiddlewareTokenController();

    // Away: a ping finds it so, and the next one is scheduled.
    server.stopListening();
    ASSERT_TRUE(session->probeIsOnline());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !session->isOnline() && !session->getConnectionProbe(); }, 60s));

    // Back, but the scheduled ping gets no answer while a login goes through.
    const auto pingsAnswered = std::make_shared<std::atomic<int>>(0);
    const auto pingsHeld = std::make_shared<std::atomic<int>>(0);
    server.route("GET", DeviceApiModel::PingPath, [pingsAnswered, pingsHeld](const RecordedRequest&) {
        if (pingsHeld->load() == 0) {
            ++*pingsHeld;
            Reply silent;
            silent.neverAnswer = true;
            return silent;
        }
        ++*pingsAnswered;
        return Reply::text(200, "");
    });
    server.resumeListening();
    scheduler.advance(15s);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return pingsHeld->load() == 1; }, 60s));
    const RequestPtr overtaken = session->getConnectionProbe();
    ASSERT_TRUE(overtaken);
    tokens->tryValidateOnline();
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            drainNamedQueues();
            return session->isOnline() && !tokens->isLoggingIn()
                   && TransferRegistry::sharedInstance().runningTransfers() == 1;
        },
        60s));
    ASSERT_EQ(session->getConnectionProbe(), overtaken);

    // Gone again: the waiting ping ends unanswered (at the latest by its
    // time-out).
    server.stopListening();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !session->getConnectionProbe(); }, 60s));
    server.resumeListening();
    for (int second = 0; second < 16 && pingsAnswered->load() == 0; ++second)
        ASSERT_NO_FATAL_FAILURE(tickOneSecond());
    EXPECT_EQ(pingsAnswered->load(), 1);
    EXPECT_TRUE(session->isOnline());
}

} // namespace
