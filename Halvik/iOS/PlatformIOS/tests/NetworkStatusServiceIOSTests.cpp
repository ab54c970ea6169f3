/*
 * Checks that the network status service announces a status while it is started and nothing before
 * or afterwards. Deliveries subscribes and records what arrives. Announcements travel through the
 * default event queue, so a test has to look at that queue as well as at the count before it can
 * say that nothing was sent.
 */
#include "Halvik/iOS/PlatformIOS/NetlinkReachability.h"
#include "Halvik/iOS/PlatformIOS/NetworkStatusServiceIOS.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>

using namespace Halvik;

namespace {
// Counts deliveries; "nothing dispatched" is read once the event queue is
// empty, so a posted delivery has either run (and counted) or is still queued.
struct Deliveries {
    std::atomic<int> count{0};
    std::mutex lock;
    std::optional<NetworkStatus> last;

    // The callback keeps a pointer to this object, so the subscription must end first; the tests
    // declare it after the Deliveries for that reason.
    std::shared_ptr<Subscription<NetworkStatus>> subscribeTo(NetworkStatusService& service)
    {
        return service.networkStatusChanged()->subscribe([this](const NetworkStatus& status) {
            {
                std::lock_guard guard(lock);
                last = status;
            }
            // Counted after last is set, so a test that has seen the count rise finds a value
            // there.
            ++count;
        });
    }
    bool noneDispatched() const { return defaultEventQueue()->count() == 0 && count.load() == 0; }
};
} // namespace

TEST(NetworkStatusServiceIOS, NeverStartedReportsFalseAndDispatchesNothing)
{
    NetworkStatusServiceIOS service;
    Deliveries deliveries;
    const auto subscription = deliveries.subscribeTo(service);
    EXPECT_EQ(service.networkStatusChanged()->subscriberCount(), 1);

    EXPECT_EQ(service.getStatus(), NetworkStatus(false, false));
    service.updateStatus();
    EXPECT_TRUE(deliveries.noneDispatched());
    service.stop(); // nothing to stop
    EXPECT_TRUE(deliveries.noneDispatched());
}

TEST(NetworkStatusServiceIOS, MonitoringAnnouncesTheStatusUntilStopped)
{
    // This monitor is dropped at once; it only shows whether the machine allows one.
    if (!NetlinkReachability::make()) {
        GTEST_SKIP() << "no rtnetlink socket";
    }
    NetworkStatusServiceIOS service;
    Deliveries deliveries;
    const auto subscription = deliveries.subscribeTo(service);
    service.start();
    // The monitor's first report reaches the subscriber on the event queue.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return deliveries.count.load() >= 1; }));
    const NetworkStatus now = service.getStatus();
    EXPECT_FALSE(now.reachableViaCelluar());
    // While monitoring, an explicit update is announced even if the status is unchanged.
    service.updateStatus();
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return deliveries.count.load() >= 2; }));
    {
        std::lock_guard guard(deliveries.lock);
        EXPECT_FALSE(deliveries.last->reachableViaCelluar());
    }

    service.stop();
    // A delivery posted before the stop may still be queued; it has to run before the count can
    // serve as the baseline.
    ASSERT_TRUE(VelmorTest::waitUntil([] { return defaultEventQueue()->count() == 0; }));
    const int before = deliveries.count.load();
    EXPECT_EQ(service.getStatus(), NetworkStatus(false, false));
    service.updateStatus();
    EXPECT_EQ(defaultEventQueue()->count(), 0);
    EXPECT_EQ(deliveries.count.load(), before);
}
