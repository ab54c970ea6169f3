// The device status check end to end: the controller's request over the
// real transport (TLS, libcurl) to the loopback device API, its reply
// acted on, failures, and the wipe order that ends the process.

#include "Keldar/InstallID.h"
#include "Keldar/Server/RequestFactoryImpl.h"
#include "Keldar/ServerModelImpl/DeviceLoginController.h"
#include "Keldar/ServerModelImpl/WipeConfirmation.h"
#include "Keldar/ServerModelImpl/tests/StatusTestServer.h"
#include "Keldar/tests/ApplicationTestSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "TestSupport/AtOnce.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>

namespace {

using namespace VelmorTest;
using namespace std::chrono_literals;
using ServerModel::DeviceLoginController;

class DeviceStatusEndToEndTest : public ApplicationTest, public TransportTest {
protected:
    DeviceStatusEndToEndTest()
    {
        session->setRequestFactory(boost::make_shared<RequestFactoryImpl>(session));
        session->makeCurrent();
    }

    std::vector<RecordedRequest> statusRequests() const
    {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : server.requests())
            if (request.target == DeviceApiModel::StatusPath)
                found.push_back(request);
        return found;
    }

    // Checks again until a new request left (the previous one's close frees
    // the slot on the transport's threads).
    bool checkUntilSent(std::size_t total)
    {
        return pumpMainLoopUntil([&] {
            controller->checkDeviceStatus();
            return statusRequests().size() >= total;
        });
    }

    std::string savedVersion() const
    {
        return app.getClientConfig()->getServerConfig(session->getConfig()->getUrl())->getServerVersion();
    }

    DeviceApiModel model{server};
    boost::shared_ptr<StatusTestServer> session = StatusTestServer::make(server.url());
    boost::shared_ptr<DeviceLoginController> controller = boost::make_shared<DeviceLoginController>(session);
};

TEST_F(DeviceStatusEndToEndTest, TheCheckReportsTheDeviceAndKeepsTheServersVersion)
{
    model.setServerVersion("9.2.0.1");
    controller->checkDeviceStatus();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return savedVersion() == "9.2.0.1"; }));
    const auto sent = statusRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    const auto body = nlohmann::json::parse(sent[0].body);
    EXPECT_EQ(body["installID"], static_cast<std::string>(InstallID::sharedInstance()));
    EXPECT_EQ(body["uniqueDeviceIdentifier"], InstallID::sharedInstance().getDevicePart());

    // The closed request freed the slot: the next check is sent.
    ASSERT_TRUE(checkUntilSent(2));
    EXPECT_TRUE(app.wipeCalls().empty());
}

TEST_F(DeviceStatusEndToEndTest, AFailedCheckIsLoggedAndTheNextOneIsSent)
{
    CoreLogCapture log;
    model.scriptStatusFailure(500);
    controller->checkDeviceStatus();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !log.matching("Device status request failed: ").empty(); }));
    model.scriptStatusFailure(0);
    ASSERT_TRUE(checkUntilSent(2));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return savedVersion() == "9.0.0.0"; }));
}

TEST_F(DeviceStatusEndToEndTest, AWipeOrderForAnotherSessionIsIgnored)
{
    CoreLogCapture log;
    model.orderWipe(InstallID::sharedInstance().getDevicePart());
    app.setServer(boost::make_shared<FakeServer>()); // a login to elsewhere is current
    controller->checkDeviceStatus();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return savedVersion() == "9.0.0.0"; }));
    EXPECT_EQ(log.matching("Ignoring a wipe order").size(), 1u);
    EXPECT_TRUE(app.wipeCalls().empty());
}

TEST_F(DeviceStatusEndToEndTest, ConcurrentChecksSendOneRequestUntilItCloses)
{
    CoreLogCapture log;
    // The answer waits until every caller has tried. The route owns the
    // gate, and the gate is open once the test ends however it ends, so a
    // request arriving late never waits on a gate that is gone.
    const auto gate = std::make_shared<AnswerGate>();
    const std::shared_ptr<void> openAtEnd(nullptr, [gate](void*) { gate->open(); });
    server.route("POST", DeviceApiModel::StatusPath, [gate](const RecordedRequest&) {
        gate->wait();
        return Reply::text(200, R"({"serverVersion": "9.4.0.0"})", {{"Content-Type", "application/json"}});
    });
    runAtOnce(4, [&] { controller->checkDeviceStatus(); });
    ASSERT_TRUE(gate->waitForArrival());
    EXPECT_EQ(log.matching("checkDeviceStatus() is already locked or not null").size(), 3u);
    gate->open();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return savedVersion() == "9.4.0.0"; }));
    EXPECT_EQ(statusRequests().size(), 1u);

    // The close freed the slot: the next check is sent.
    ASSERT_TRUE(checkUntilSent(2));
}

// A reply carrying a wipe order that must not wipe: over plain http, from a
// session that is current while another server is configured (a switch not
// yet complete), and with a phrase whose last character differs. Each reply
// still has its version kept.
TEST_F(DeviceStatusEndToEndTest, AWipeOrderIsRefusedOverHttpDuringASwitchAndWithAChangedPhrase)
{
    std::string changed(ServerModel::WIPE_CONFIRMATION_PHRASE);
    changed.back() = changed.back() == 'X' ? 'Y' : 'X';
    struct Case {
        const char* name;
        std::string wipeStatus;
        bool plainHttp;
        bool otherConfigured;
        bool refusedAsOrder; // a true order, logged as ignored
    };
    const std::vector<Case> cases = {
        {"plain http", std::string(ServerModel::WIPE_CONFIRMATION_PHRASE), true, false, true},
        {"pending switch", std::string(ServerModel::WIPE_CONFIRMATION_PHRASE), false, true, true},
        {"last character changed", changed, false, false, false},
    };
    int version = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string replyVersion = "7.0." + std::to_string(++version);
        server.route("POST", DeviceApiModel::StatusPath, [&c, replyVersion](const RecordedRequest&) {
            const nlohmann::json reply = {{"serverVersion", replyVersion}, {"wipeStatus", c.wipeStatus}};
            return Reply::text(200, reply.dump(), {{"Content-Type", "application/json"}});
        });
        // Over http the session's requests are carried by an https one to
        // the same server: the reply arrives, the address it is for is http.
        const auto carrier = StatusTestServer::make(server.url());
        const auto checked = c.plainHttp ? StatusTestServer::make("http://127.0.0.1:" + std::to_string(server.port()))
                                         : StatusTestServer::make(server.url());
        checked->setRequestFactory(boost::make_shared<RequestFactoryImpl>(c.plainHttp ? carrier : checked));
        checked->makeCurrent();
        if (c.otherConfigured) {
            auto clientConfig = boost::make_shared<FakeClientConfig>();
            clientConfig->setCurrentServerConfig(ServerConfig::make(ServerAddress::make("https://files.example.org")));
            app.setClientConfig(clientConfig);
        }
        const auto checker = boost::make_shared<DeviceLoginController>(checked);
        const std::size_t sent = statusRequests().size();
        const std::size_t wipes = app.wipeCalls().size();
        CoreLogCapture log;
        checker->checkDeviceStatus();
        ASSERT_TRUE(pumpMainLoopUntil([&] { return checked->getConfig()->getServerVersion() == replyVersion; }));
        ASSERT_TRUE(drainNamedQueues());
        EXPECT_EQ(statusRequests().size(), sent + 1);
        EXPECT_EQ(app.wipeCalls().size(), wipes);
        EXPECT_EQ(log.matching("Ignoring a wipe order").size(), c.refusedAsOrder ? 1u : 0u);
    }
}

TEST_F(DeviceStatusEndToEndTest, AWipeOrderFromTheCurrentSessionEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    app.init();
    session->makeCurrent();
    app.realWipe = true;
    model.orderWipe(InstallID::sharedInstance().getDevicePart());
    model.setServerVersion("9.8.0.0");
    EXPECT_EXIT(
        {
            // The wipe ends the process before the reply's version is kept:
            // a version kept first changes the exit code.
            app.onWipe = [this] {
                if (session->getConfig()->getServerVersion() == "9.8.0.0" || savedVersion() == "9.8.0.0")
                    std::_Exit(3);
            };
            controller->checkDeviceStatus();
            pumpMainLoopUntil([] { return false; }, 30s);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
