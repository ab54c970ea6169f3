// The device status check: one request in flight however many callers, the
// slot freed by the close of that very request, the wipe order acted on only
// for the configured server's current https session, and the version kept.

#include "Keldar/InstallID.h"
#include "Keldar/ServerModelImpl/DeviceLoginController.h"
#include "Keldar/ServerModelImpl/WipeConfirmation.h"
#include "Keldar/ServerModelImpl/tests/StatusTestServer.h"
#include "Keldar/Server/tests/TestRequest.h"
#include "Keldar/tests/ApplicationTestSupport.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "TestSupport/AtOnce.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>


namespace {

using namespace VelmorTest;
using ServerModel::DeviceLoginController;

const std::string StatusPath = "/device/authorization/status";
const std::string Phrase(ServerModel::WIPE_CONFIRMATION_PHRASE);

std::string statusReply(const std::string& wipeStatus, const std::string& version)
{
    JsonWrapperPtr reply = JsonWrapper::make("{}");
    if (!wipeStatus.empty())
        reply->setString("wipeStatus", wipeStatus);
    if (!version.empty())
        reply->setString("serverVersion", version);
    return reply->toString();
}

class DeviceStatusCheckTest : public ApplicationTest {
protected:
    DeviceStatusCheckTest() { server->makeCurrent(); }

    std::size_t statusRequests() const
    {
        const auto paths = server->testFactory()->paths();
        return std::count(paths.begin(), paths.end(), StatusPath);
    }
    boost::shared_ptr<TestRequest> last() const { return server->testFactory()->lastRequest(); }

    boost::shared_ptr<StatusTestServer> server = StatusTestServer::make("https://files.example.org");
    boost::shared_ptr<DeviceLoginController> controller = boost::make_shared<DeviceLoginController>(server);
};

TEST_F(DeviceStatusCheckTest, ConcurrentChecksSendOneRequestUntilItCloses)
{
    CoreLogCapture log;
    runAtOnce(4, [&] { controller->checkDeviceStatus(); });
    EXPECT_EQ(statusRequests(), 1u);
    EXPECT_EQ(log.matching("checkDeviceStatus() is already locked or not null").size(), 3u);
    const boost::shared_ptr<TestRequest> first = last();
    EXPECT_EQ(first->starts.load(), 1);
    EXPECT_TRUE(server->enqueued().empty());
    const JsonWrapperPtr body = JsonWrapper::make(first->bodyText());
    EXPECT_EQ(body->getString("installID"), static_cast<std::string>(InstallID::sharedInstance()));
    EXPECT_EQ(body->getString("uniqueDeviceIdentifier"), InstallID::sharedInstance().getDevicePart());

    // After a success and after a failure the next check sends again.
    first->deliver({statusReply("", "")});
    controller->checkDeviceStatus();
    EXPECT_EQ(statusRequests(), 2u);
    last()->respond(500);
    controller->checkDeviceStatus();
    EXPECT_EQ(statusRequests(), 3u);
    EXPECT_EQ(log.matching("Device status request failed: ").size(), 1u);
}

TEST_F(DeviceStatusCheckTest, WithoutTheServersPolicyNothingIsSent)
{
    CoreLogCapture log;
    server->securityPolicy = SecurityPolicy::make();
    controller->checkDeviceStatus();
    EXPECT_EQ(statusRequests(), 0u);
    EXPECT_EQ(log.matching("checkDeviceStatus() called without server security policy").size(), 1u);
    server->securityPolicy = SecurityPolicy::make(JsonWrapper::make(R"({"ServerPolicy": true})"));
    controller->checkDeviceStatus();
    EXPECT_EQ(statusRequests(), 1u);
}

// A request that closes while it is being started.
class ClosingFactory : public RequestFactoryImpl {
public:
    explicit ClosingFactory(const boost::shared_ptr<Server>& server) : RequestFactoryImpl(server), server_(server) {}
    using RequestFactoryImpl::makeRequest;

    class Request : public TestRequest {
    public:
        using TestRequest::TestRequest;
        void doStart() override
        {
            TestRequest::doStart();
            respond(503);
        }
    };

    RequestPtr makeRequest(const std::string& path) override
    {
        ++made;
        return boost::make_shared<Request>(server_.lock(), path);
    }
    std::atomic<int> made{0};

private:
    boost::weak_ptr<Server> server_;
};

TEST_F(DeviceStatusCheckTest, ARequestClosingInsideItsStartLeavesTheSlotEmpty)
{
    auto factory = boost::make_shared<ClosingFactory>(server);
    server->setRequestFactory(factory);
    controller->checkDeviceStatus();
    controller->checkDeviceStatus();
    EXPECT_EQ(factory->made.load(), 2);
}

TEST_F(DeviceStatusCheckTest, ANewServerVersionIsSavedOnce)
{
    server->setServerVersionString("9.0");
    controller->checkDeviceStatusSuccess(boost::make_shared<ServerModel::StatusResponse>(
        JsonWrapper::make(statusReply("", "9.0"))));
    EXPECT_FALSE(app.getClientConfig()->getServerConfig("https://files.example.org")->hasServerVersion());

    controller->checkDeviceStatusSuccess(boost::make_shared<ServerModel::StatusResponse>(
        JsonWrapper::make(statusReply("", "9.1"))));
    EXPECT_EQ(app.getClientConfig()->getServerConfig("https://files.example.org")->getServerVersion(), "9.1");
    EXPECT_TRUE(app.wipeCalls().empty());
}

TEST_F(DeviceStatusCheckTest, OnlyTheExactPhraseFromTheConfiguredHttpsSessionWipes)
{
    struct Case {
        const char* name;
        std::string url;        // the reply's session
        bool current;           // it is the application's current session
        std::string wipeStatus;
        bool wipes;
    };
    std::string changed = Phrase;
    changed.back() = changed.back() == 'X' ? 'Y' : 'X';
    std::string lower = Phrase;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    const std::vector<Case> cases = {
        {"current https session", "https://files.example.org", true, Phrase, true},
        {"last character changed", "https://files.example.org", true, changed, false},
        {"trailing space", "https://files.example.org", true, Phrase + " ", false},
        {"other case", "https://files.example.org", true, lower, false},
        {"plain http", "http://files.example.org", true, Phrase, false},
        {"pending switch", "https://other.example.org", true, Phrase, false},
        {"not the current session", "https://files.example.org", false, Phrase, false},
    };
    for (const Case& c : cases) {
        const auto session = StatusTestServer::make(c.url);
        server->makeCurrent(); // the configured server
        if (c.current)
            app.setServer(session);
        const auto sessionController = boost::make_shared<DeviceLoginController>(session);
        const std::size_t wipesBefore = app.wipeCalls().size();
        CoreLogCapture log;
        sessionController->checkDeviceStatusSuccess(boost::make_shared<ServerModel::StatusResponse>(
            JsonWrapper::make(statusReply(c.wipeStatus, "7.0"))));
        const bool wiped = app.wipeCalls().size() > wipesBefore;
        EXPECT_EQ(wiped, c.wipes) << c.name;
        if (wiped) {
            const auto call = app.wipeCalls().back();
            EXPECT_TRUE(call.removeConfiguration && call.exit && call.logOut) << c.name;
        }
        const bool refused = !c.wipes && c.wipeStatus == Phrase;
        EXPECT_EQ(log.matching("Ignoring a wipe order").size(), refused ? 1u : 0u) << c.name;
        // The version part runs whenever no wipe ended the process.
        EXPECT_EQ(session->getConfig()->getServerVersion(), "7.0") << c.name;
    }
}

TEST_F(DeviceStatusCheckTest, ThePhraseFromTheCurrentSessionWipesAndEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    app.init();
    app.realWipe = true;
    EXPECT_EXIT(controller->checkDeviceStatusSuccess(boost::make_shared<ServerModel::StatusResponse>(
                    JsonWrapper::make(statusReply(Phrase, "9.9")))),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(DeviceStatusCheckTest, TheVersionRequestFillsTheStringOnlyFromAReplyWithAVersion)
{
    for (const std::string& reply : {std::string("{}"), statusReply("", "8.2")}) {
        auto version = boost::make_shared<std::string>("unchanged");
        const RequestPtr request = controller->requestServerVersion(version);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->getTimeout(), 30);
        EXPECT_EQ(last()->starts.load(), 1);
        last()->deliver({reply});
        EXPECT_EQ(*version, reply == "{}" ? "unchanged" : "8.2");
    }
}

} // namespace
