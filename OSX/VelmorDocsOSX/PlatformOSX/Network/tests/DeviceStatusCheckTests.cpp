// The device status check end to end: the controller's request over the
// real transport (TLS, libcurl) to the loopback device API, its reply
// acted on, failures, and the wipe order that ends the process.

#include "Keldar/InstallID.h"
#include "Keldar/Server/RequestFactoryImpl.h"
#include "Keldar/ServerModelImpl/DeviceLoginController.h"
#include "Keldar/ServerModelImpl/tests/StatusTestServer.h"
#include "Keldar/tests/ApplicationTestSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

TEST_F(DeviceStatusEndToEndTest, AWipeOrderFromTheCurrentSessionEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    app.init();
    session->makeCurrent();
    app.realWipe = true;
    model.orderWipe(InstallID::sharedInstance().getDevicePart());
    EXPECT_EXIT(
        {
            controller->checkDeviceStatus();
            pumpMainLoopUntil([] { return false; }, 30s);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
