#include "Ostrum/iOSImpl/SchedulerIOS.h"

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Async/VelmorDocsWorkQueues.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Counts the wake-up requests of the real platform scheduler.
class CountingScheduler : public SchedulerIOS {
public:
    std::atomic<int> requests{0};

protected:
    void tickWithin(Time::SteadyDuration duration) override
    {
        ++requests;
        SchedulerIOS::tickWithin(duration);
    }
};

// Takes wake-up requests from the test as well, as the core makes them.
class ArmingScheduler : public CountingScheduler {
public:
    using CountingScheduler::tickWithin;
};

bool drainMainWorker()
{
    return VelmorTest::drainQueues({Halvik::VelmorDocsWorkQueues::mainWorkerQueue()});
}

// What ran, and when.
class Journal {
public:
    Scheduler::Runnable entry(const std::string& name)
    {
        return [this, name] {
            std::lock_guard<std::mutex> lock(mutex_);
            names_.push_back(name);
            times_.push_back(std::chrono::steady_clock::now());
        };
    }
    std::vector<std::string> names() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return names_;
    }
    std::chrono::steady_clock::time_point time(std::size_t i) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_.at(i);
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
    std::vector<std::chrono::steady_clock::time_point> times_;
};

using Names = std::vector<std::string>;

} // namespace

TEST(SchedulerIOS, RunsTasksInDueOrderWithOneTimerArmedAtATime)
{
    // Scaled down from delays of seconds; the steps between them stay wide
    // enough for a loaded machine.
    const auto shortDelay = 150ms;
    const auto longDelay = 750ms;
    const auto longestDelay = 1500ms;

    CountingScheduler scheduler;
    Journal journal;
    const auto start = std::chrono::steady_clock::now();
    scheduler.in(longDelay, journal.entry("long"));
    scheduler.in(shortDelay, journal.entry("short"));  // replaces the armed wake-up
    scheduler.in(longestDelay, journal.entry("longest")); // later: no request
    ASSERT_TRUE(drainMainWorker());
    EXPECT_EQ(scheduler.requests.load(), 2);

    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return journal.names().size() == 2; }));
    ASSERT_TRUE(drainMainWorker());
    // One request after the short task, one after the long; a timer left over
    // from the replaced request would have ticked once more and re-armed again.
    EXPECT_EQ(scheduler.requests.load(), 4);

    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return journal.names().size() == 3; }));
    EXPECT_EQ(journal.names(), (Names{"short", "long", "longest"}));
    EXPECT_GE(journal.time(0) - start, shortDelay);
    EXPECT_GE(journal.time(1) - start, longDelay);
    EXPECT_GE(journal.time(2) - start, longestDelay);
    ASSERT_TRUE(drainMainWorker());
    EXPECT_EQ(scheduler.requests.load(), 4) << "idle once the last task is posted";
    EXPECT_FALSE(Halvik::MainRunLoop::shared().nextTimer().has_value());
}

TEST(SchedulerIOS, NoDelayRunsOnTheWorkerPoolWithoutAWakeUp)
{
    CountingScheduler scheduler;
    std::atomic<bool> ran{false};
    scheduler.in(0ns, [&] { ran = true; });
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return ran.load(); }));
    ASSERT_TRUE(drainMainWorker());
    EXPECT_EQ(scheduler.requests.load(), 0);
    EXPECT_FALSE(Halvik::MainRunLoop::shared().nextTimer().has_value());
}

TEST(SchedulerIOS, AnEarlyTickReArmsTheTimer)
{
    CountingScheduler scheduler;
    std::atomic<bool> ran{false};
    scheduler.in(300ms, [&] { ran = true; });
    ASSERT_TRUE(drainMainWorker());
    scheduler.tick(); // before anything is due
    ASSERT_TRUE(drainMainWorker());
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(scheduler.requests.load(), 2);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return ran.load(); }));
}

TEST(SchedulerIOS, AWakeUpWithinZeroFiresOnTheNextDefaultTurnInPlaceOfTheArmedOne)
{
    ArmingScheduler scheduler;
    std::atomic<bool> ran{false};
    scheduler.in(1h, [&] { ran = true; });
    ASSERT_TRUE(drainMainWorker());
    scheduler.tickWithin(0ns);
    auto& loop = Halvik::MainRunLoop::shared();
    ASSERT_TRUE(loop.nextTimer().has_value());
    EXPECT_LE(loop.nextTimer()->deadline, Halvik::MainRunLoop::Clock::now());

    // A modal turn (a modal window of the desktop interface) leaves it waiting.
    using Mode = Halvik::MainRunLoop::RunMode;
    EXPECT_FALSE(loop.nextTimer(Mode::Modal).has_value());
    EXPECT_FALSE(loop.runOnce(Mode::Modal));
    EXPECT_EQ(scheduler.requests.load(), 2);

    // The default turn ticks; nothing is due, so the core asks again for the hour.
    EXPECT_TRUE(loop.runOnce());
    ASSERT_TRUE(drainMainWorker());
    EXPECT_EQ(scheduler.requests.load(), 3);
    ASSERT_TRUE(loop.nextTimer().has_value());
    EXPECT_GT(loop.nextTimer()->deadline, Halvik::MainRunLoop::Clock::now() + 50min);
    EXPECT_FALSE(ran.load());
}

TEST(SchedulerIOS, SharedInstanceIsOnePlatformScheduler)
{
    Scheduler& scheduler = Scheduler::sharedInstance();
    EXPECT_NE(dynamic_cast<SchedulerIOS*>(&scheduler), nullptr);
    EXPECT_EQ(&Scheduler::sharedInstance(), &scheduler);
    std::atomic<bool> ran{false};
    scheduler.in(20ms, [&] { ran = true; });
    EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return ran.load(); }));
}
