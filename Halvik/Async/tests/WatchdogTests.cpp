#include "Halvik/Async/Watchdog.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

using namespace Halvik;

namespace {
// Waits (on the clock, not by sleeping a fixed time) until more than the
// given time has passed since the mark.
void passMoreThan(Watchdog::Clock::time_point mark, double seconds)
{
    ASSERT_TRUE(VelmorTest::waitUntil([&] {
        return std::chrono::duration<double>(Watchdog::Clock::now() - mark).count() > seconds;
    }));
}
} // namespace

TEST(Watchdog, DisarmReportsWhetherItWasArmed)
{
    Watchdog watchdog(1);
    EXPECT_FALSE(watchdog.disarm());
    watchdog.arm();
    EXPECT_TRUE(watchdog.disarm());
    EXPECT_FALSE(watchdog.disarm());
}

TEST(Watchdog, TriggersOnceAfterTheLimit)
{
    Watchdog watchdog(0.05);
    int calls = 0;
    watchdog.arm();
    // Marked after arming, so passing the limit from here passes it from the arm too.
    auto armedAt = Watchdog::Clock::now();
    watchdog.triggerIfExpired([&] { ++calls; });
    EXPECT_EQ(calls, 0) << "the limit has not passed";
    passMoreThan(armedAt, 0.05);
    watchdog.triggerIfExpired([&] { ++calls; });
    watchdog.triggerIfExpired([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(watchdog.disarm()) << "triggering disarmed it";
}

TEST(Watchdog, ZeroLimitTriggersOnceAnyTimeHasPassed)
{
    Watchdog watchdog(0);
    int calls = 0;
    watchdog.triggerIfExpired([&] { ++calls; });
    EXPECT_EQ(calls, 0) << "never armed";
    watchdog.arm();
    // Marked after arming, so passing the limit from here passes it from the arm too.
    auto armedAt = Watchdog::Clock::now();
    passMoreThan(armedAt, 0);
    watchdog.triggerIfExpired([&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST(Watchdog, CallbackMayRearmTheSameWatchdog)
{
    Watchdog watchdog(0);
    watchdog.arm();
    // Marked after arming, so passing the limit from here passes it from the arm too.
    auto armedAt = Watchdog::Clock::now();
    passMoreThan(armedAt, 0);
    watchdog.triggerIfExpired([&] { watchdog.arm(); });
    EXPECT_TRUE(watchdog.disarm());
}

TEST(Watchdog, AGivenClockDecidesWhenTheLimitHasPassed)
{
    auto now = std::make_shared<Watchdog::Clock::time_point>(Watchdog::Clock::time_point{} + std::chrono::hours(1));
    Watchdog watchdog(8, [now] { return *now; });
    int calls = 0;
    watchdog.arm();
    EXPECT_TRUE(watchdog.isArmed());
    *now += std::chrono::seconds(8);
    watchdog.triggerIfExpired([&] { ++calls; });
    EXPECT_EQ(calls, 0) << "exactly the limit is not more than it";
    *now += std::chrono::milliseconds(1);
    watchdog.triggerIfExpired([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(watchdog.isArmed());
}
