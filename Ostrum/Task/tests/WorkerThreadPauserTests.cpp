#include "Ostrum/Task/WorkerThreadPauser.h"

#include "Ostrum/Debug/Channel.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(WorkerThreadPauser, PauseAndUnpauseLogAndSetTheFlag)
{
    Zyr::ChannelContainer::GetChannel("WorkerThread")->SetThreshold(Zyr::Channel::DEBUG);
    VelmorTest::CoreLogCapture capture;
    auto pauser = WorkerThreadPauser::sharedPauser();

    pauser->unpauseWorkers(); // without an earlier pause
    EXPECT_FALSE(pauser->isPaused());
    pauser->pauseWorkers();
    EXPECT_TRUE(pauser->isPaused());
    pauser->unpauseWorkers();
    EXPECT_FALSE(pauser->isPaused());

    const auto lines = capture.onChannel("WorkerThread");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].message, "unpauseWorkers()");
    EXPECT_EQ(lines[0].level, "DEBUG");
    EXPECT_EQ(lines[1].message, "pauseWorkers()");
    EXPECT_EQ(lines[2].message, "unpauseWorkers()");
}

TEST(WorkerThreadPauser, ConcurrentFirstCallsShareOnePauser)
{
    std::vector<boost::shared_ptr<WorkerThreadPauser>> seen(4);
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        threads.emplace_back([&slot] { slot = WorkerThreadPauser::sharedPauser(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& pauser : seen) {
        EXPECT_EQ(pauser, seen[0]);
    }
    EXPECT_NE(seen[0], nullptr);
}
