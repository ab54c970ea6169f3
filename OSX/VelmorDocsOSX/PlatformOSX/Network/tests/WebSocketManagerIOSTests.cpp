// The platform web socket end to end: WebSocketManagerIOS over real TLS and
// Beast against the loopback server's push channel, with a session opened
// by a real login, the server-trust decision shared with the HTTP requests,
// a scripted trust-prompt presenter and the core's reconnects on the manual
// scheduler.

#include "OSX/VelmorDocsOSX/PlatformOSX/Network/WebSocketManagerIOS.h"

#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Server/AuthToken.h"
#include "Keldar/Server/tests/TestWebSocketManagerMaker.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/ScriptedTrustPromptPresenter.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/ExceptionBase.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/LoopbackWebSocket.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace {

using namespace VelmorTest;
using namespace std::chrono_literals;

// Used both to register the user at the model and to log in, so the two cannot drift apart.
const std::string kSocketUserPassword = "w55-Pa55word";
const std::string kNodeChangedFrame
    = R"({"event": {"@class": "com.velmor.zyr.service.events.device.NodeChangedEvent", "nodeId": 7}})";

// Counts the sync requests raised on the bus.
class SyncRequestCounter {
public:
    SyncRequestCounter()
    {
        // No sender is given, so requests from any source are counted. The handler writes through
        // `this`, which ties the subscription to the lifetime of this object.
        EventBus::sharedInstance().subscribe([this](const EventPtr&) { ++count; }, handlers_.nextHandlerId(),
                                             typeid(AppEvents::AdditionalSyncRequested));
    }
    // Unsubscribing happens in the destructor body, while `count` still exists for a handler that
    // may be running.
    ~SyncRequestCounter() { unsubscribeAndSettle(handlers_); }
    // Atomic because the handler may run on another thread than the test that reads it.
    std::atomic<int> count{0};

private:
    HasEventHandlers handlers_;
};

// A TCP listener that accepts nothing and never answers: connections
// complete in its backlog and then hear nothing.
class SilentListener {
public:
    SilentListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, which lets the system choose a free one, so tests need no fixed
        // port.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The steps run strictly in this order, and the first failure skips the rest. getsockname
        // comes last because the chosen port is known only after bind; it overwrites `address`
        // with the real one.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 8) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("listener");
        // The port is stored in network byte order and must be converted before it goes into a
        // URL.
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    unsigned short port() const { return port_; }

private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

class WebSocketManagerIOSTest : public ::testing::Test, public TransportTest {
protected:
    WebSocketManagerIOSTest()
    {
        // Tests match and count lines from these channels through `log`, so their thresholds are
        // lowered far enough for debug lines to be written.
        for (const char* channel : {"WebSocketManagerIOS", "WebSocketManager", "IncomingEvent"})
            Zyr::ChannelContainer::GetChannel(channel)->SetThreshold(Zyr::Channel::DEBUG);
        model.addUser("alice", kSocketUserPassword);
        session->setMiddlewareTokenController(controller);
        // The application's server and the shared presenter are global, so the destructor has to
        // undo both settings.
        TestApplication::instance().setServer(session);
        TrustPromptPresenter::setSharedInstance(presenter);
    }

    ~WebSocketManagerIOSTest() override
    {
        // Clears the globals while the fixture's members still exist, so the next test does not
        // start with this one's presenter or session.
        TrustPromptPresenter::setSharedInstance({});
        TestApplication::instance().setServer({});
    }

    // A real login at the model; the token then carries its session.
    std::string logIn()
    {
        RequestPtr request = makeRequest(DeviceApiModel::LoginPath);
        request->setJsonPostDataInMemory(nlohmann::json{{"username", "alice"},
                                                        {"password", kSocketUserPassword},
                                                        {"installationId", "socket-test-install"},
                                                        {"uniqueDeviceIdentifier", "socket-test-device"}}
                                             .dump());
        const auto [code, body] = exchange(request);
        // Parsing with exceptions off turns a malformed body into a value that is not an object.
        // The session id then stays empty, and the expectation below reports the status code and
        // body.
        const auto reply = nlohmann::json::parse(body, nullptr, false);
        const std::string sessionId = reply.is_object() ? reply.value("sessionId", "") : "";
        EXPECT_FALSE(sessionId.empty()) << code << " " << body;
        // The upgrade takes its cookie from this token, so a socket opened without this step is
        // refused by the server.
        controller->getToken()->setOnlineSession(sessionId, Time::currentSteadyTime() + std::chrono::minutes(10));
        return sessionId;
    }

    // Reconnects run on the manual scheduler and wait for passTime(). The handshake timeout runs
    // in real time: it expires in a test that never advances the scheduler before it.
    boost::shared_ptr<WebSocketManagerIOS> makeManager(const std::string& url,
                                                      std::chrono::milliseconds handshakeTimeout = 30s)
    {
        return boost::make_shared<WebSocketManagerIOS>(session, url, scheduler, handshakeTimeout);
    }

    // Logs in and opens a socket.
    boost::shared_ptr<WebSocketManagerIOS> openChannel()
    {
        logIn();
        auto manager = makeManager(socketUrl());
        manager->connect();
        // Only an EXPECT is possible here, because ASSERT cannot be used in a function that
        // returns a value. Callers assert isConnected() themselves before going on.
        EXPECT_TRUE(waitForOpen(manager));
        return manager;
    }

    // Nothing is waiting to reconnect, a minute on.
    void expectNoReconnect()
    {
        // A minute is twice the thirty second retry delay. wakeUps() also keeps entries that have
        // already fired, so an empty list means that no retry was scheduled at any point in the
        // test.
        passTime(60s);
        EXPECT_TRUE(scheduler.wakeUps().empty());
    }

    std::string socketUrl() const { return server.url(LoopbackWebSocket::Path); }
    std::string socketDescription() const
    {
        return "<WebSocketClient: wss://127.0.0.1:" + std::to_string(server.port()) + LoopbackWebSocket::Path + ">";
    }

    // Open at both ends, and the only session at the server.
    bool waitForOpen(const boost::shared_ptr<WebSocketManagerIOS>& socketManager)
    {
        // The two ends learn of the open at different moments, so both are checked. Requiring
        // exactly one session also means that earlier sockets must be gone first.
        return waitUntil([&] { return socketManager->isConnected() && sockets.openSessions() == 1; }, 20s);
    }

    // Lets every retry that fell due start.
    void passTime(Time::SteadyDuration duration)
    {
        scheduler.advance(duration);
        // Advancing the clock only makes retries due; draining the queues lets the work they
        // started run before the caller checks anything.
        EXPECT_TRUE(drainNamedQueues());
    }

    // Counts upgrade requests that reached the server, including refused ones. An attempt that
    // ends during the TLS handshake sends no request and is not counted.
    int upgradeAttempts() const
    {
        int attempts = 0;
        for (const RecordedRequest& request : server.requests())
            attempts += request.target == LoopbackWebSocket::Path ? 1 : 0;
        return attempts;
    }

    // The socket's closed callbacks (the HTTP transport logs its own).
    std::vector<CapturedCoreLine> failures() const
    {
        std::vector<CapturedCoreLine> found;
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        for (const auto& line : log.onChannel("WebSocketManagerIOS"))
            if (line.message.rfind("didFailWithError:", 0) == 0)
                found.push_back(line);
        return found;
    }

    // Declared first among these members, so it captures while the others are built and is
    // destroyed after them.
    CoreLogCapture log;
    boost::shared_ptr<ScriptedTrustPromptPresenter> presenter = boost::make_shared<ScriptedTrustPromptPresenter>();
    DeviceApiModel model{server};
    // The order of declaration matters here: the socket endpoint needs the model, and the token
    // controller below needs the scheduler.
    LoopbackWebSocket sockets{server, model};
    ManualScheduler scheduler;
    AuthTokenControllerPtr controller = boost::make_shared<AuthTokenController>(session, scheduler);
};

TEST_F(WebSocketManagerIOSTest, TheUpgradeGoesToTheWssAddressWithTheSessionCookie)
{
    const std::string sessionId = logIn();
    const std::string port = std::to_string(server.port());
    struct Case {
        std::string host;
        std::string serverName; // what the handshake names: host names only
    };
    // Server name indication carries host names only, so the numeric address must leave it empty
    // while "localhost" is sent. Both reach the same server.
    for (const Case& test : {Case{"127.0.0.1", ""}, Case{"localhost", "localhost"}}) {
        SCOPED_TRACE(test.host);
        const std::size_t before = sockets.upgrades().size();
        // The manager is given an https address; the log line checked below shows that it opens
        // the wss form with the same host, port and path.
        auto manager = makeManager("https://" + test.host + ":" + port + LoopbackWebSocket::Path);
        manager->connect();
        ASSERT_TRUE(waitForOpen(manager));

        const auto upgrades = sockets.upgrades();
        ASSERT_EQ(upgrades.size(), before + 1);
        const RecordedRequest& upgrade = upgrades.back();
        EXPECT_EQ(upgrade.method, "GET");
        EXPECT_EQ(upgrade.target, LoopbackWebSocket::Path);
        EXPECT_EQ(upgrade.header("Cookie").value_or(""), "JSESSIONID=" + sessionId);
        EXPECT_EQ(upgrade.header("Host").value_or(""), test.host + ":" + port);
        EXPECT_EQ(upgrade.serverName, test.serverName);
        EXPECT_FALSE(upgrade.hasHeader("Sec-WebSocket-Protocol"));
        EXPECT_EQ(log.matching("webSocketDidOpen:<WebSocketClient: wss://" + test.host + ":" + port
                               + LoopbackWebSocket::Path + ">").size(), 1u);
        manager->disconnect();
        // The next pass expects exactly one open session, so this one must be gone before it
        // starts.
        ASSERT_TRUE(waitUntil([&] { return sockets.openSessions() == 0; }));
    }
}

TEST_F(WebSocketManagerIOSTest, ThePlatformFactoryMakesTheBeastManager)
{
    // The test program defines its own create; the production one makes
    // what this maker makes.
    setWebSocketManagerMaker(&WebSocketManagerIOS::make);
    const WebSocketManagerPtr made = WebSocketManager::create(session, socketUrl());
    // The maker is global, so it is removed right after its single use and does not affect later
    // tests.
    setWebSocketManagerMaker({});
    EXPECT_TRUE(boost::dynamic_pointer_cast<WebSocketManagerIOS>(made));
    EXPECT_EQ(made->getUrl(), socketUrl());
    EXPECT_EQ(made->getServer(), session);
}

TEST_F(WebSocketManagerIOSTest, APushedNodeChangeAsksForOneSyncAndOtherFramesNone)
{
    SyncRequestCounter syncs;
    auto manager = openChannel();
    ASSERT_TRUE(manager->isConnected());

    // The same event is sent first as binary and last as text, with another event class between
    // them. Only the last may count: a binary frame is ignored even when its content is a valid
    // node change.
    sockets.pushBinary(kNodeChangedFrame);
    sockets.pushText(R"({"event": {"@class": "com.velmor.zyr.service.events.device.OtherEvent"}})");
    sockets.pushText(kNodeChangedFrame);
    // Frames arrive in order: by the sync request the two before it have
    // been handled.
    ASSERT_TRUE(waitUntil([&] { return syncs.count.load() == 1; }));
    // Reaching one is not enough, as a second request might still be on its way. Draining the
    // queues gives it the chance to show before the exact count is checked.
    EXPECT_TRUE(drainNamedQueues());
    EXPECT_EQ(syncs.count.load(), 1);
    EXPECT_EQ(log.onChannel("IncomingEvent").size(), 1u);
    EXPECT_TRUE(manager->isConnected());

    manager->disconnect();
}

TEST_F(WebSocketManagerIOSTest, AServerCloseBringsANewSocketThirtySecondsLater)
{
    auto manager = openChannel();
    ASSERT_TRUE(manager->isConnected());

    sockets.closeAll();
    ASSERT_TRUE(waitUntil([&] { return !manager->isConnected(); }));
    ASSERT_EQ(failures().size(), 1u);
    // A close by the server reaches the client through the failure callback, but with no error to
    // describe, hence "(null)".
    EXPECT_EQ(failures()[0].message, "didFailWithError:(null)");
    ASSERT_TRUE(waitUntil([&] { return !scheduler.wakeUps().empty(); }));
    EXPECT_EQ(scheduler.wakeUps(), (std::vector<Time::SteadyDuration>{30s}));

    // After 29 seconds the server has still seen only the first upgrade. One more second completes
    // the 30 and starts the second.
    passTime(29s);
    EXPECT_EQ(upgradeAttempts(), 1);
    passTime(1s);
    ASSERT_TRUE(waitForOpen(manager));
    EXPECT_EQ(sockets.acceptedSessions(), 2);

    manager->disconnect();
}

TEST_F(WebSocketManagerIOSTest, DisconnectClosesTheSocketOnceAndNothingReconnects)
{
    auto manager = openChannel();
    ASSERT_TRUE(manager->isConnected());

    manager->disconnect();
    // The core heard of the close at once, not from the socket.
    EXPECT_FALSE(manager->isConnected());
    EXPECT_FALSE(manager->isEnabled());
    // The server learns of the close later than the client does, so this side has to be waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return sockets.openSessions() == 0; }));
    expectNoReconnect();
    EXPECT_EQ(sockets.acceptedSessions(), 1);
    // A close that was asked for does not go through the failure callback, and so schedules no
    // retry.
    EXPECT_TRUE(failures().empty());
}

TEST_F(WebSocketManagerIOSTest, ASecondConnectClosesTheFirstSocketFirst)
{
    logIn();
    // Covers both timings of the second connect(): while the first attempt is still under way, and
    // after it is open at both ends.
    for (const bool waitForTheFirst : {false, true}) {
        SCOPED_TRACE(waitForTheFirst ? "after the first opened" : "at once");
        // Accepted sessions add up over both passes, so each pass counts from its own starting
        // point.
        const int acceptedBefore = sockets.acceptedSessions();
        auto manager = makeManager(socketUrl());
        manager->connect();
        if (waitForTheFirst) {
            ASSERT_TRUE(waitForOpen(manager));
        }
        manager->connect();
        // The first is closed before the second begins: when the first never
        // got as far as the server, the second is the only session.
        const int expectedAccepted = acceptedBefore + (waitForTheFirst ? 2 : 1);
        ASSERT_TRUE(waitUntil([&] {
            return manager->isConnected() && sockets.acceptedSessions() == expectedAccepted
                && sockets.openSessions() == 1;
        }, 20s));
        // Replacing a socket counts as a deliberate close: it is not reported as a failure and
        // must not bring a reconnect of its own.
        EXPECT_TRUE(failures().empty());
        manager->disconnect();
        ASSERT_TRUE(waitUntil([&] { return sockets.openSessions() == 0; }));
    }
    expectNoReconnect();
}

TEST_F(WebSocketManagerIOSTest, DestroyingAConnectedManagerLogsAndLeavesNoCallbackBehind)
{
    auto manager = openChannel();
    ASSERT_TRUE(manager->isConnected());

    // Dropping the reference without disconnect() makes the destructor do the closing. It logs one
    // error, and the server still sees the session end.
    manager.reset();
    const auto errors = log.matching("Tried to destroy WebSocketManagerIOS while " + socketDescription()
                                     + " was still connected");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level, "ERROR");
    EXPECT_EQ(errors[0].channel, "WebSocketManagerIOS");
    ASSERT_TRUE(waitUntil([&] { return sockets.openSessions() == 0; }));
    expectNoReconnect();
}

TEST_F(WebSocketManagerIOSTest, WithoutAServerNothingIsOpenedAndTheChannelStaysEnabled)
{
    auto manager = openChannel();
    ASSERT_TRUE(manager->isConnected());

    // From here on the session counts as no server at all, so connect() logs and returns without
    // opening anything.
    session->shutDown = true;
    manager->connect();
    EXPECT_EQ(log.matching("tryConnect on a null server " + socketDescription()).size(), 1u);
    EXPECT_TRUE(manager->isEnabled());
    manager->disconnect();

    auto unused = makeManager(socketUrl());
    unused->connect();
    // This manager never had a socket, so the log shows "(null)" where the first manager's line
    // shows its socket's description.
    EXPECT_EQ(log.matching("tryConnect on a null server (null)").size(), 1u);
    // The one accepted session is the one from openChannel(); neither later connect() added
    // another.
    EXPECT_EQ(sockets.acceptedSessions(), 1);
}

TEST_F(WebSocketManagerIOSTest, WithoutATokenControllerConnectRaisesAndOpensNothing)
{
    session->setMiddlewareTokenController({});
    auto manager = makeManager(socketUrl());
    EXPECT_THROW(manager->connect(), Zyr::NullPointerException);
    // The exception comes before any contact with the server. There is deliberately no logIn() in
    // this test, since that would talk to the server itself.
    EXPECT_EQ(server.handshakes(), 0);
}

TEST_F(WebSocketManagerIOSTest, AnUpgradeWithoutALiveSessionIsRefusedAndRetried)
{
    // Without a login the token carries no session. The server answers the upgrade but declines
    // it, which is a failure like any other and leads to a retry.
    auto manager = makeManager(socketUrl());
    manager->connect();
    ASSERT_TRUE(waitUntil([&] { return !failures().empty(); }, 20s));
    EXPECT_NE(failures()[0].message.find("declined"), std::string::npos) << failures()[0].message;
    EXPECT_FALSE(manager->isConnected());
    EXPECT_EQ(sockets.acceptedSessions(), 0);
    ASSERT_TRUE(waitUntil([&] { return !scheduler.wakeUps().empty(); }));

    // The login happens after the manager was made and has failed once. The retry succeeds, so the
    // session is read anew for each attempt and not kept from construction.
    logIn();
    passTime(30s);
    ASSERT_TRUE(waitForOpen(manager));
    EXPECT_EQ(upgradeAttempts(), 2);
    manager->disconnect();
}

TEST_F(WebSocketManagerIOSTest, AHandshakeThatHearsNothingEndsAfterItsTimeOut)
{
    SilentListener silent;
    logIn();
    // The connection itself succeeds in the listener's backlog, so what runs out after 300 ms is
    // the handshake. The 20 seconds below are only an upper limit for the wait.
    auto manager = makeManager("https://127.0.0.1:" + std::to_string(silent.port()) + "/device/websocket", 300ms);
    manager->connect();
    ASSERT_TRUE(waitUntil([&] { return !failures().empty(); }, 20s));
    EXPECT_NE(failures()[0].message.find("timeout"), std::string::npos) << failures()[0].message;
    ASSERT_TRUE(waitUntil([&] { return !scheduler.wakeUps().empty(); }));
    EXPECT_FALSE(manager->isConnected());
    manager->disconnect();
}

TEST_F(WebSocketManagerIOSTest, ARefusedCertificateNeverOpensAndIsRetriedEveryThirtySeconds)
{
    // Logging in comes before the certificate is changed, because the login goes to the same
    // server and needs one that is accepted.
    logIn();
    server.setCertificateKind(CertificateKind::CorruptedSignature);
    auto manager = makeManager(socketUrl());
    manager->connect();
    for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(waitUntil([&] { return failures().size() == attempt; }, 20s));
        EXPECT_NE(failures().back().message.find("No server information available on file"), std::string::npos)
            << failures().back().message;
        // Each failure adds one wake-up to the list, and fired ones stay in it, so its size
        // follows the number of attempts.
        ASSERT_TRUE(waitUntil([&] { return scheduler.wakeUps().size() == attempt; }));
        EXPECT_FALSE(manager->isConnected());
        // Starts the next attempt. After the third pass this is a fourth one, which may still be
        // under way during the checks below and is ended by disconnect().
        passTime(30s);
    }
    // A damaged certificate is refused outright and the user is never asked, unlike a self-signed
    // one. As TLS never completes, no upgrade request is sent either.
    EXPECT_TRUE(presenter->shown().empty());
    EXPECT_EQ(upgradeAttempts(), 0);
    EXPECT_TRUE(log.matching("webSocketDidOpen").empty());
    manager->disconnect();
}

TEST_F(WebSocketManagerIOSTest, ASelfSignedSocketShowsTheSamePromptAsHttpAndOpensOnContinue)
{
    logIn();
    // With no saved certificate the session has no earlier decision to rely on, so the self-signed
    // one has to be put to the user.
    session->clearSavedCert();
    server.setCertificateKind(CertificateKind::SelfSigned);

    // The HTTP request's prompt, cancelled.
    presenter->script(TrustPromptPresenter::CancelButton);
    CloseRecord record;
    RequestPtr request = makeRequest("/device/nothing");
    record.watch(request);
    request->doStart();
    ASSERT_TRUE(waitForClose(record));
    EXPECT_EQ(request->getErrorMessage(), "cancelled");
    ASSERT_EQ(presenter->shown().size(), 1u);

    // The socket's, held open for longer than its handshake may take.
    const auto handshakeTimeout = 1s;
    auto manager = makeManager(socketUrl(), handshakeTimeout);
    manager->connect();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return presenter->openPrompts() == 1; }, 20s));
    const auto shownAt = std::chrono::steady_clock::now();
    // Holds the prompt for two seconds against a timeout of one. No failure may appear, so the
    // time the user takes to decide does not use up the handshake's time.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return std::chrono::steady_clock::now() > shownAt + 2 * handshakeTimeout; }));
    EXPECT_TRUE(failures().empty());
    ASSERT_TRUE(presenter->answerOpen(TrustPromptPresenter::ContinueButton));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return manager->isConnected() && sockets.openSessions() == 1; }, 20s));

    // Entry 0 is the HTTP request's prompt and entry 1 the socket's; equal title and message show
    // that both come from the same decision.
    const auto shown = presenter->shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].title, shown[0].title);
    EXPECT_EQ(shown[1].message, shown[0].message);
    EXPECT_EQ(shown[1].cancelKey, "ios.cancel");
    EXPECT_EQ(shown[1].otherKeys, std::vector<std::string>{"ios.continue"});
    EXPECT_NE(shown[1].message.find("This app can't verify the identity of \"127.0.0.1\"."), std::string::npos)
        << shown[1].message;
    // Continuing stores the certificate in the session, which the cancelled HTTP prompt did not
    // lead to in the test below either.
    const SSLCertSummaryPtr saved = session->getSavedCert();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->getTrustType(), SSLCertSummary::TrustType(3));
    EXPECT_TRUE(failures().empty());
    manager->disconnect();
}

TEST_F(WebSocketManagerIOSTest, TearingDownTheSocketDeclinesItsOpenPrompt)
{
    logIn();
    session->clearSavedCert();
    server.setCertificateKind(CertificateKind::SelfSigned);
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "disconnected");
        // The presenter keeps prompts from the earlier pass, so each pass waits for one more than
        // it found.
        const std::size_t shownBefore = presenter->shown().size();
        auto manager = makeManager(socketUrl());
        manager->connect();
        ASSERT_TRUE(pumpMainLoopUntil([&] { return presenter->shown().size() == shownBefore + 1; }, 20s));
        // Either returns while the prompt is still unanswered: the socket's
        // thread is free again (the destructor joins it).
        if (destroy)
            manager.reset();
        else
            manager->disconnect();
        EXPECT_TRUE(failures().empty());
        // After disconnect() this destroys the manager before the next pass; after the destroying
        // pass it does nothing.
        manager.reset();
    }
    // Both handshakes ended at the trust decision, so no upgrade was sent, and a declined prompt
    // saves no certificate.
    EXPECT_EQ(upgradeAttempts(), 0);
    EXPECT_FALSE(session->getSavedCert());
    // A late answer changes nothing.
    while (presenter->answerOpen(TrustPromptPresenter::ContinueButton)) {
    }
    // Lets anything set off by the late answers finish, so that the last check would see a
    // certificate saved by them.
    EXPECT_TRUE(drainNamedQueues());
    EXPECT_FALSE(session->getSavedCert());
}

} // namespace
