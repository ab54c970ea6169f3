/*
 * Checks the wrappers that keep exceptions from leaving a block. One kind hands back what was
 * thrown as a platform exception, the other logs it as a warning and gives no value. A log
 * capture, created before the failing call, records what was written.
 */
#include "Halvik/Async/NoExceptions.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Halvik;

TEST(CatchPlatformAndCoreExceptions, WhatEscapedBecomesAPlatformException)
{
    // An empty result means that nothing was thrown.
    EXPECT_FALSE(catchPlatformAndCoreExceptions([] {}));

    auto platform = catchPlatformAndCoreExceptions([] { throw PlatformException("NSRangeException", "out of range"); });
    ASSERT_TRUE(platform);
    EXPECT_EQ(platform->name(), "NSRangeException");
    EXPECT_EQ(platform->reason(), "out of range");

    auto standard = catchPlatformAndCoreExceptions([] { throw std::logic_error("broken"); });
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard->name(), "CoreException");
    EXPECT_EQ(standard->reason(), "broken");

    // A thrown int carries no message, so the reason falls back to the same text as the name.
    auto other = catchPlatformAndCoreExceptions([] { throw 7; });
    ASSERT_TRUE(other);
    EXPECT_EQ(other->name(), "CoreException");
    EXPECT_EQ(other->reason(), "CoreException");
}

TEST(CallWithNoExceptions, ValueOrNothingWithTheErrorLogged)
{
    VelmorTest::HalvikLogCapture capture;
    EXPECT_EQ(callWithNoExceptions([] { return 5; }), 5);
    auto failed = callWithNoExceptions([]() -> int { throw BaseError("no value"); });
    EXPECT_FALSE(failed);
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, ErrorLevel::warn);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(lines[0].message.rfind("[callWithNoExceptions():", 0), 0u) << lines[0].message;
    EXPECT_NE(lines[0].message.find("] Unexpected exception running task: no value"), std::string::npos);
    EXPECT_EQ(errorMessage(lines[0].error), std::optional<std::string>("no value"));
}

TEST(RunnableWithNoExceptions, GuardsTheTaskWhenItRuns)
{
    VelmorTest::HalvikLogCapture capture;
    int calls = 0;
    auto task = runnableWithNoExceptions([&] {
        ++calls;
        throw BaseError("later");
    });
    // Wrapping alone does not run the task: the count is 0 here, 1 after the call, and 2 after the
    // direct run.
    EXPECT_EQ(calls, 0);
    task();
    runWithNoExceptions([&] { ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(capture.matching("Unexpected exception running task: later").size(), 1u);
}
