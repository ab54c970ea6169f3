/*
 * Checks how default routes become a reachability status, first with made-up links passed to
 * statusFrom, then with a live monitor on the machine's own network. The live test can't know the
 * true status, so it compares the answers with one another and counts handler calls. The handlers
 * run on the monitor's thread, so what they change is atomic.
 */
#include "Halvik/iOS/PlatformIOS/NetlinkReachability.h"
#include "Halvik/iOS/PlatformIOS/ReachabilityUtil.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <net/if.h>

#include <atomic>
#include <thread>

using Halvik::NetlinkReachability;
using Status = NetlinkReachability::Status;

TEST(NetlinkReachability, StatusFromDefaultRoutes)
{
    // A link needs both flags to count; wlan0 has only IFF_UP.
    constexpr unsigned usable = IFF_UP | IFF_RUNNING;
    const std::vector<NetlinkReachability::Link> links = {
        {1, "lo", usable | IFF_LOOPBACK}, {2, "eth0", usable}, {3, "wlan0", IFF_UP},
        {4, "wwan0", usable},             {5, "wwp0s20f0u6", usable},
    };
    // Routes hold interface indexes. {5, 4} names two mobile links and stays WWAN; in {4, 2} the
    // wired eth0 decides although it comes second.
    const struct {
        std::vector<int> routes;
        Status status;
    } cases[] = {
        {{}, Status::notReachable},
        {{1}, Status::notReachable},         // loopback
        {{3}, Status::notReachable},         // up but not running
        {{9}, Status::notReachable},         // unknown interface
        {{2}, Status::reachableViaWiFi},
        {{4}, Status::reachableViaWWAN},
        {{5, 4}, Status::reachableViaWWAN},
        {{4, 2}, Status::reachableViaWiFi}, // any local link wins
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NetlinkReachability::statusFrom(links, c.routes), c.status) << c.routes.size();
    }
}

TEST(NetlinkReachability, ReportsOnceWhenStartedAndNeverAfterStop)
{
    auto monitor = NetlinkReachability::make();
    ASSERT_TRUE(monitor) << "no rtnetlink socket";
    const Status status = monitor->currentReachabilityStatus();
    EXPECT_EQ(monitor->isReachableViaWiFi(), status == Status::reachableViaWiFi);
    EXPECT_EQ(Halvik::ReachabilityUtil::isReachableViaWiFi(), status == Status::reachableViaWiFi);

    std::atomic<int> calls{0};
    std::atomic<bool> onMonitorThread{true};
    const auto testThread = std::this_thread::get_id();
    auto handler = [&](NetlinkReachability&) {
        if (std::this_thread::get_id() == testThread) {
            onMonitorThread = false;
        }
        ++calls;
    };
    // Which handler fires depends on the machine, so both get the same one, and before the start,
    // so that the first report is counted.
    monitor->setWhenReachable(handler);
    monitor->setWhenUnreachable(handler);
    monitor->startNotifier();
    EXPECT_TRUE(VelmorTest::waitUntil([&] { return calls.load() >= 1; }));
    monitor->stopNotifier();
    // Read only once stopNotifier has returned; the second stop below must add no calls.
    const int afterStop = calls.load();
    EXPECT_TRUE(onMonitorThread.load());
    // Stopped: the thread is gone and the handlers are dropped.
    monitor->stopNotifier();
    EXPECT_EQ(calls.load(), afterStop);
}
