/*
 * Drives the shared main loop from the test body, which itself runs on the main thread, so posted
 * tasks and timers run only while a test turns the loop. Results written by those tasks can
 * therefore be plain variables, even when another thread did the posting. The tests use one loop
 * object, so a task, timer, stop request or driver left behind would reach the next test in the
 * same process. Time-based checks compare against deadlines on the loop's own clock.
 */
#include "Halvik/Async/MainRunLoop.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace Halvik;
using namespace std::chrono_literals;
using Clock = MainRunLoop::Clock;

TEST(MainRunLoop, TestBodiesRunOnTheMainThread)
{
    EXPECT_TRUE(MainRunLoop::isMainThread());
    // Starts with the wrong answer, so the check passes only if the thread really wrote its
    // result.
    bool otherIsMain = true;
    std::thread([&] { otherIsMain = MainRunLoop::isMainThread(); }).join();
    EXPECT_FALSE(otherIsMain);
}

TEST(MainRunLoop, TasksPostedFromAnyThreadRunOnTheMainThreadInOrder)
{
    auto& loop = MainRunLoop::shared();
    EXPECT_FALSE(loop.runOnce()) << "nothing to do: the step returns without blocking";
    std::vector<int> order;
    std::atomic<bool> allOnMain{true};
    std::thread poster([&] {
        for (int i = 0; i < 5; ++i) {
            loop.post([&, i] {
                allOnMain = allOnMain && MainRunLoop::isMainThread();
                order.push_back(i);
            });
        }
    });
    poster.join();
    // The poster has been joined, so all five tasks are already waiting, and still none has run.
    EXPECT_TRUE(order.empty()) << "tasks run only when the loop turns";
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(allOnMain.load());
}

TEST(MainRunLoop, TimersFireInDeadlineOrderAndNeverEarly)
{
    auto& loop = MainRunLoop::shared();
    const auto start = Clock::now();
    std::vector<int> order;
    std::vector<Clock::time_point> firedAt(2);
    // The later timer is added first, so the firing order 1, 2 can only come from the deadlines
    // and not from the order of adding.
    loop.addTimer(start + 60ms, 5ms, [&] {
        firedAt[1] = Clock::now();
        order.push_back(2);
    });
    loop.addTimer(start + 20ms, 0ns, [&] {
        firedAt[0] = Clock::now();
        order.push_back(1);
    });
    ASSERT_TRUE(loop.nextTimer());
    EXPECT_EQ(loop.nextTimer()->deadline, start + 20ms);
    EXPECT_EQ(loop.nextTimer()->leeway, 0ns);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_GE(firedAt[0], start + 20ms);
    EXPECT_GE(firedAt[1], start + 60ms);
    EXPECT_FALSE(loop.nextTimer());
}

TEST(MainRunLoop, CancelledTimerNeverRuns)
{
    auto& loop = MainRunLoop::shared();
    bool cancelledRan = false;
    bool laterRan = false;
    // Due 30 ms before the other timer, so once the later one has run, this one would have run too
    // had it not been cancelled.
    auto id = loop.addTimer(Clock::now() + 10ms, 0ns, [&] { cancelledRan = true; });
    loop.addTimer(Clock::now() + 40ms, 0ns, [&] { laterRan = true; });
    EXPECT_TRUE(loop.cancelTimer(id));
    // The id is used up by the first call, so cancelling again reports false.
    EXPECT_FALSE(loop.cancelTimer(id));
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return laterRan; }));
    EXPECT_FALSE(cancelledRan);
}

TEST(MainRunLoop, StopFromAnotherThreadEndsRun)
{
    auto& loop = MainRunLoop::shared();
    bool ran = false;
    std::thread other([&] {
        loop.post([&] { ran = true; });
        // The stop is posted as a task behind the first one. Tasks run in posting order, so the
        // flag is set before the loop is told to end.
        loop.post([&] { loop.stop(); });
    });
    loop.run();
    other.join();
    EXPECT_TRUE(ran);
}

TEST(MainRunLoop, StopBeforeRunIsKeptForTheNextRun)
{
    auto& loop = MainRunLoop::shared();
    loop.stop();
    // True means the loop was stopped, false that the deadline passed. The earlier stop is still
    // pending, so this returns without waiting out the 10 seconds.
    EXPECT_TRUE(loop.runUntil(Clock::now() + 10s));
    EXPECT_FALSE(loop.runUntil(Clock::now() + 1ms)) << "the request is used up";
}

TEST(MainRunLoop, RunUntilNestsInsideATask)
{
    auto& loop = MainRunLoop::shared();
    std::vector<std::string> events;
    // This task turns the loop from inside itself, at depth 1. The inner task's stop ends only
    // that nested run, so control comes back here and "outer end" is recorded; a second stop is
    // then needed to end the outer run.
    loop.post([&] {
        events.push_back("outer start");
        loop.post([&] {
            events.push_back("inner task");
            loop.stop();
        });
        EXPECT_EQ(loop.nestingDepth(), 1);
        EXPECT_TRUE(loop.runUntil(Clock::now() + 10s));
        events.push_back("outer end");
        loop.stop();
    });
    EXPECT_TRUE(loop.runUntil(Clock::now() + 10s));
    EXPECT_EQ(events, (std::vector<std::string>{"outer start", "inner task", "outer end"}));
    EXPECT_EQ(loop.nestingDepth(), 0);
}

TEST(MainRunLoop, NestingDepthIsBounded)
{
    VelmorTest::HalvikLogCapture capture;
    auto& loop = MainRunLoop::shared();
    int deepest = 0;
    bool refused = false;
    // Each call posts itself and turns the loop one level deeper, until the depth equals the
    // maximum and the next run is refused. The deepest call then stops the level around it, whose
    // own call resumes and stops the next one out, so the whole stack unwinds by single steps. It
    // is a std::function because a lambda held in an auto variable could not name itself.
    std::function<void()> dive = [&] {
        deepest = std::max(deepest, loop.nestingDepth());
        if (loop.nestingDepth() == MainRunLoop::maxNestingDepth) {
            refused = !loop.runUntil(Clock::now() + 10s);
        } else {
            loop.post(dive);
            loop.runUntil(Clock::now() + 10s);
        }
        loop.stop(); // ends the enclosing level
    };
    loop.post(dive);
    EXPECT_TRUE(loop.runUntil(Clock::now() + 30s));
    EXPECT_EQ(deepest, MainRunLoop::maxNestingDepth);
    EXPECT_TRUE(refused);
    EXPECT_EQ(capture.matching("nested too deeply").size(), 1u);
}

namespace {
// Counts wake-ups in an atomic because the call can come from whichever thread posts.
class CountingDriver : public MainRunLoop::Driver {
public:
    void wakeUp() override { ++wakeUps; }
    std::atomic<int> wakeUps{0};
};
} // namespace

TEST(MainRunLoop, DriverIsWokenForTasksAndTimersAndTurnsTheLoopItself)
{
    auto& loop = MainRunLoop::shared();
    auto driver = std::make_shared<CountingDriver>();
    loop.setDriver(driver);
    bool ran = false;
    std::thread([&] { loop.post([&] { ran = true; }); }).join();
    // The loop has not turned yet, so the wake-up came from the posting itself.
    EXPECT_EQ(driver->wakeUps.load(), 1);
    auto deadline = Clock::now() + 5ms;
    bool timerRan = false;
    loop.addTimer(deadline, 0ns, [&] { timerRan = true; });
    EXPECT_EQ(driver->wakeUps.load(), 2);
    ASSERT_TRUE(loop.nextTimer());
    EXPECT_EQ(loop.nextTimer()->deadline, deadline);

    // What a foreign event loop does on a wake-up and at the next deadline.
    EXPECT_TRUE(loop.runOnce());
    EXPECT_TRUE(ran);
    // Only lets time pass and does not turn the loop, so the timer is still waiting, and due, when
    // the next step runs.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return Clock::now() >= deadline; }));
    EXPECT_TRUE(loop.runOnce());
    EXPECT_TRUE(timerRan);
    // The loop is shared, so the driver is taken off again before the next test uses it.
    loop.setDriver(nullptr);
}

TEST(MainRunLoop, AModalTurnHoldsTheDefaultModeTimersUntilADefaultTurn)
{
    auto& loop = MainRunLoop::shared();
    std::vector<std::string> ran;
    const auto due = Clock::now();
    loop.addTimer(due, 0ns, [&] { ran.push_back("default-mode timer"); }, MainRunLoop::TimerMode::DefaultOnly);
    loop.addTimer(due + 1ms, 0ns, [&] { ran.push_back("common timer"); });
    loop.post([&] { ran.push_back("task"); });
    // Both timers are overdue after this wait, so what the modal turn leaves out is left out
    // because of its mode and not its deadline.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return Clock::now() >= due + 1ms; }));

    // A modal turn sees only the common timer as next and runs it and the task.
    ASSERT_TRUE(loop.nextTimer(MainRunLoop::RunMode::Modal));
    EXPECT_EQ(loop.nextTimer(MainRunLoop::RunMode::Modal)->deadline, due + 1ms);
    EXPECT_TRUE(loop.runOnce(MainRunLoop::RunMode::Modal));
    // One turn runs the due timer ahead of the posted task, although the task was posted before
    // that turn began.
    EXPECT_EQ(ran, (std::vector<std::string>{"common timer", "task"}));
    EXPECT_FALSE(loop.nextTimer(MainRunLoop::RunMode::Modal));
    EXPECT_FALSE(loop.runOnce(MainRunLoop::RunMode::Modal));

    ASSERT_TRUE(loop.nextTimer());
    // The held timer keeps its original deadline, so the first default turn finds it overdue and
    // runs it.
    EXPECT_EQ(loop.nextTimer()->deadline, due);
    EXPECT_TRUE(loop.runOnce());
    EXPECT_EQ(ran, (std::vector<std::string>{"common timer", "task", "default-mode timer"}));
    EXPECT_FALSE(loop.nextTimer());
}

TEST(MainRunLoop, LoopingOffTheMainThreadIsRefused)
{
    // The exception has to be caught inside the thread; one that left the thread's function would
    // end the process.
    std::thread([] { EXPECT_THROW(MainRunLoop::shared().runOnce(), std::logic_error); }).join();
}
