/*
 * Exercises a stopwatch that runs from construction, freezes at its first stop and prints its
 * reading in milliseconds. The tests poll until the elapsed time meets a condition instead of
 * assuming that two readings in a row differ.
 */
#include "Ostrum/Stopwatch.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <regex>
#include <sstream>

using namespace std::chrono_literals;

TEST(Stopwatch, ElapsedGrowsWhileRunningAndHoldsTheFirstStop)
{
    Stopwatch stopwatch;
    const auto first = stopwatch.Elapsed();
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return stopwatch.Elapsed() > first; }));

    stopwatch.Stop();
    const auto stopped = stopwatch.Elapsed();
    // Without a visible step of the clock here, the equality below could hold even if Stop had
    // frozen nothing.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return Stopwatch().Elapsed() > 0s; })); // time moves on
    EXPECT_EQ(stopwatch.Elapsed(), stopped);
    stopwatch.Stop();
    EXPECT_EQ(stopwatch.Elapsed(), stopped) << "a second Stop keeps the first value";
}

TEST(Stopwatch, PrintsMillisecondsForStreamsAndFormatting)
{
    Stopwatch stopwatch;
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return stopwatch.Elapsed() >= 5ms; }));
    stopwatch.Stop();

    std::ostringstream out;
    out << stopwatch;
    const std::string printed = out.str();
    std::smatch match;
    // regex_match has to cover the whole text, so an exponent, a sign or a space before the unit
    // fails.
    ASSERT_TRUE(std::regex_match(printed, match, std::regex(R"(([0-9.]+)ms)"))) << printed;
    const double millis = std::stod(match[1]);
    EXPECT_GE(millis, 5.0);
    // The upper bound catches a wrong unit: 5 ms printed as microseconds would already read 5000.
    EXPECT_LT(millis, 5000.0);
    EXPECT_EQ(fmt::format("took {}", stopwatch), "took " + printed);
}

TEST(Stopwatch, DefaultsAndNamedConstruction)
{
    const Stopwatch anonymous;
    EXPECT_EQ(anonymous.Name(), "");
    EXPECT_EQ(anonymous.Threshold(), Stopwatch::Duration(0.2));

    const Stopwatch named("void f()", Stopwatch::Duration(1.5));
    EXPECT_EQ(named.Name(), "void f()");
    EXPECT_EQ(named.Threshold(), Stopwatch::Duration(1.5));
}
