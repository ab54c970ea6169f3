#include "Ostrum/Task/Joinable.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(Joinable, NotifyWakesEveryWaiter)
{
    Joinable joinable;
    std::atomic<int> waiting{0};
    std::atomic<int> returned{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            ++waiting;
            joinable.join();
            ++returned;
        });
    }
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return waiting.load() == 3; }));
    EXPECT_EQ(returned.load(), 0);
    joinable.notifyFinished();
    EXPECT_TRUE(VelmorTest::waitUntil([&] { return returned.load() == 3; }));
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_TRUE(joinable.isFinished());
}
