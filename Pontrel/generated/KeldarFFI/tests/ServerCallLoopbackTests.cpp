// A server call across the C interface against the loopback device API over
// the real transport: the response reaches the success id, a failure the
// failure id, both as boxes off the main thread; the twin only builds.

#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"
#include "Pontrel/generated/KeldarFFI/tests/LoopbackSessionTest.h"

#include "Keldar/Generated/ServerModel/DeviceLoginControllerBase.h"
#include "Keldar/Generated/ServerModel/VersionResponse.h"
#include "Keldar/Server/Request.h"
#include "TestSupport/Loopback/ServerVersionModel.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace ffi = KeldarFFI;

namespace {

using KeldarFFITest::deliveries;
using KeldarFFITest::deliveriesMutex;
using KeldarFFITest::deliveryCount;

constexpr CallbackId successId = KeldarFFITest::firstId + 10;
constexpr CallbackId failureId = KeldarFFITest::firstId + 11;

class ServerCallLoopbackTest : public KeldarFFITest::LoopbackSessionTest {
protected:
    ServerCallLoopbackTest() { CallbackHelper_setFunctionPointer1(&KeldarFFITest::recordingEntry); }
    ~ServerCallLoopbackTest() override { ffi::DeviceLoginControllerBase_delete(controller); }

    std::size_t versionRequests() const
    {
        std::size_t count = 0;
        for (const auto& request : server.requests()) {
            count += request.target == VelmorTest::ServerVersionModel::VersionPath ? 1 : 0;
        }
        return count;
    }

    VelmorTest::ServerVersionModel versions{server};
    SomePtr* controller = KeldarFFITest::boxOf(boost::make_shared<ServerModel::DeviceLoginControllerBase>(session));
};

} // namespace

TEST_F(ServerCallLoopbackTest, TheResponseReachesTheSuccessIdOffTheMainThread)
{
    ffi::RequestPtr* request = ffi::DeviceLoginControllerBase_getServerVersion(
        controller, successId, failureId, static_cast<int>(RequestPriority::Normal), true);
    ASSERT_NE(request, nullptr);
    ffi::Request_delete(request);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([] { return deliveryCount() >= 1; }, std::chrono::seconds(30)));
    std::lock_guard<std::mutex> lock(deliveriesMutex);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].id, successId);
    EXPECT_NE(deliveries[0].thread, std::this_thread::get_id());
    const auto response = boost::dynamic_pointer_cast<ServerModel::VersionResponse>(
        KeldarFFITest::objectIn<JsonWrapper>(deliveries[0].box.get()));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->getServerVersion(), "9.0.0.0");
}

TEST_F(ServerCallLoopbackTest, AFailedCallBringsTheRequestToTheFailureId)
{
    versions.setFault(VelmorTest::RouteFault::ServerError);
    ffi::RequestPtr* request = ffi::DeviceLoginControllerBase_getServerVersion(
        controller, successId, failureId, static_cast<int>(RequestPriority::Normal), true);
    ASSERT_NE(request, nullptr);
    const auto sent = KeldarFFITest::objectIn<Request>(request);
    ffi::Request_delete(request);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([] { return deliveryCount() >= 1; }, std::chrono::seconds(30)));
    std::lock_guard<std::mutex> lock(deliveriesMutex);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].id, failureId);
    EXPECT_NE(deliveries[0].thread, std::this_thread::get_id());
    EXPECT_EQ(KeldarFFITest::objectIn<Request>(deliveries[0].box.get()), sent);
}

TEST_F(ServerCallLoopbackTest, TheTwinOnlyBuildsTheRequest)
{
    ffi::RequestPtr* request = ffi::DeviceLoginControllerBase_makeRequestForGetServerVersion(controller);
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(versionRequests(), 0u);
    EXPECT_EQ(deliveryCount(), 0u);

    // Enqueued by its owner, the built request goes out; no callback id was
    // given, so nothing reaches the entry.
    KeldarFFITest::objectIn<Request>(request)->enqueue(RequestPriority::Normal);
    ffi::Request_delete(request);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return versionRequests() == 1; }, std::chrono::seconds(30)));
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(deliveryCount(), 0u);
}
