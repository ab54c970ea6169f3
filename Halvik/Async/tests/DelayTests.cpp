/*
 * Checks delayed calls on the main loop and the token that cancels them. Timers fire while the
 * main loop is pumped, whereas cancel events are delivered through the default event queue, so the
 * tests wait for one or the other before they read a result. PRECISE_DELAY_FOR_UNIT_TESTING is
 * global, and the tests that rely on it set it first.
 */
#include "Halvik/Async/Delay.h"
#include "Halvik/Async/MainRunLoop.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <vector>
#include <thread>

using namespace Halvik;
using namespace std::chrono_literals;
using Clock = MainRunLoop::Clock;

TEST(RunAfterDelay, ZeroDelayRunsLaterOnTheMainThread)
{
    bool ran = false;
    std::atomic<bool> offMainRan{false};
    std::atomic<bool> offMainOnMain{false};
    runAfterDelay(0, [&] { ran = true; });
    EXPECT_FALSE(ran) << "never inside runAfterDelay, also on the main thread";
    std::thread([&] {
        runAfterDelay(0, [&] {
            // Stored before offMainRan, since the pump below stops as soon as that flag is seen.
            offMainOnMain = MainRunLoop::isMainThread();
            offMainRan = true;
        });
    }).join();
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return ran && offMainRan; }));
    EXPECT_TRUE(offMainOnMain.load());
}

TEST(RunAfterDelay, NeverEarly)
{
    auto start = Clock::now();
    // The default time point doubles as the mark for "has not run yet".
    Clock::time_point ranAt;
    runAfterDelay(0.05, [&] { ranAt = Clock::now(); });
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return ranAt != Clock::time_point{}; }));
    // The start was read before scheduling, so the measured span can only be longer than the
    // timer's own and the bound holds without a tolerance.
    EXPECT_GE(ranAt - start, 50ms);
}

// By default the leeway is a tenth of the delay: 10 s gives 1 s, and 0.125 s gives 12.5 ms,
// written as 12500us. The last two rows set the argument against the global flag and show that the
// argument wins in both directions.
TEST(RunAfterDelay, LeewayIsATenthOfTheDelayOrOneMicrosecondWhenPrecise)
{
    auto& loop = MainRunLoop::shared();
    struct Case {
        std::optional<bool> precise; // absent: from PRECISE_DELAY_FOR_UNIT_TESTING
        bool preciseFlag;
        double delay;
        std::chrono::nanoseconds leeway;
    };
    // Each delay is shorter than the one before, so the newest timer is the
    // loop's next one.
    const Case cases[] = {
        {std::nullopt, false, 10, 1s},
        {std::nullopt, true, 9, 1000ns},
        {std::nullopt, false, 0.5, 50ms},
        {true, false, 0.25, 1000ns},
        {false, true, 0.125, 12500us},
    };
    for (const auto& c : cases) {
        PRECISE_DELAY_FOR_UNIT_TESTING = c.preciseFlag;
        auto before = Clock::now();
        auto token = c.precise ? runAfterDelay(c.delay, *c.precise, [] {}) : runAfterDelay(c.delay, [] {});
        auto timer = loop.nextTimer();
        ASSERT_TRUE(timer);
        EXPECT_EQ(timer->leeway, c.leeway) << c.delay;
        // The deadline is counted from a moment after "before" was read, so it can never lie less
        // than the full delay beyond it.
        EXPECT_GE(timer->deadline - before, std::chrono::duration<double>(c.delay));
    }
}

TEST(DelayToken, CancelBeforeFiringSuppressesTheCallableAndAnnouncesOnce)
{
    // Keeps the leeway at one microsecond; the delays of 0.01 s and 0.03 s would otherwise get 1
    // ms and 3 ms.
    PRECISE_DELAY_FOR_UNIT_TESTING = true;
    bool cancelledRan = false;
    bool markerRan = false;
    auto token = runAfterDelay(0.01, [&] { cancelledRan = true; });
    std::atomic<int> told{0};
    token->cancelEvent()->subscribe([&](const NoParams&) { ++told; });
    EXPECT_FALSE(token->isCancelled());
    token->cancel();
    // A second cancellation by the other route must not announce again, which is why the count at
    // the end is 1 and not 2.
    token->cancelOrInterrupt();
    EXPECT_TRUE(token->isCancelled());
    // Timers fire in deadline order: once the later one ran, the cancelled
    // one has fired too.
    runAfterDelay(0.03, [&] { markerRan = true; });
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return markerRan; }));
    EXPECT_FALSE(cancelledRan);
    // The event arrives asynchronously, so the queue is drained before counting; a duplicate
    // announcement would have been delivered by then as well.
    ASSERT_TRUE(VelmorTest::drainQueues({defaultEventQueue()}));
    EXPECT_EQ(told.load(), 1);
}

TEST(DelayToken, CancelAfterTheCallableRanStillAnnounces)
{
    bool ran = false;
    auto token = runAfterDelay(0, [&] { ran = true; });
    std::atomic<int> told{0};
    token->cancelEvent()->subscribe([&](const NoParams&) { ++told; });
    // Makes sure that the callable has finished before cancel(), so the token has nothing left to
    // suppress and only the announcement remains.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return ran; }));
    token->cancel();
    EXPECT_TRUE(token->isCancelled());
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return told.load() == 1; }));
}

TEST(DelayToken, ConcurrentCancelsAnnounceOnce)
{
    // The token is made directly, without a timer, so the cancelling threads are the only thing
    // that can raise the event.
    auto token = std::make_shared<DelayToken>();
    std::atomic<int> told{0};
    token->cancelEvent()->subscribe([&](const NoParams&) { ++told; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] { token->cancel(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Draining after the joins lets every announcement arrive, so a second one would show up as 2.
    ASSERT_TRUE(VelmorTest::drainQueues({defaultEventQueue()}));
    EXPECT_EQ(told.load(), 1);
}
