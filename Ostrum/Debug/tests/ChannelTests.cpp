/*
 * Follows log statements from the macro to the captured line: layout, thresholds, formatting and
 * failures. Tests that log use channel names of their own, because one name gives one shared
 * channel and a threshold set on it could reach another test. The last test shuts the log system
 * down for the whole process, so a test run after it in the same process would find no manager.
 */
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/Debug/LogFileManager.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <unistd.h>

using Zyr::Channel;
using Zyr::ChannelContainer;

namespace {
// An argument whose formatter throws, to make a log statement fail on demand.
struct ThrowsWhenFormatted {};
} // namespace

template <>
struct fmt::formatter<ThrowsWhenFormatted> : fmt::formatter<std::string> {
    auto format(const ThrowsWhenFormatted&, fmt::format_context& ctx) const -> decltype(ctx.out())
    {
        throw std::runtime_error("cannot format this");
    }
};

TEST(Channel, FormatsTimeLevelThreadChannelAndMessage)
{
    // Accepts times with or without six digits of fraction.
    const std::string time = R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{6})?)";
    struct Case {
        Channel::EMessageLevel level;
        std::uint32_t thread;
        std::string expected; // after the time
    };
    // Level and thread number are padded to five characters: WARN gets one extra space and 7 gets
    // four, while 123456 is longer and appears uncut.
    const Case cases[] = {
        {Channel::WARN, 1234, R"( WARN  \[T1234 \] \[Server\] msg)"},
        {Channel::TRACE, 7, R"( TRACE \[T7    \] \[Server\] msg)"},
        {Channel::FATAL, 12345, R"( FATAL \[T12345\] \[Server\] msg)"},
        {Channel::ERROR, 123456, R"( ERROR \[T123456\] \[Server\] msg)"},
    };
    for (const auto& c : cases) {
        const auto line = Channel::formatMessage("Server", "msg", c.level, c.thread);
        EXPECT_TRUE(std::regex_match(line, std::regex(time + c.expected))) << line;
    }
}

TEST(Channel, UnknownLevelsGiveOnlyTheFixedText)
{
    for (int level : {7, -1, 5}) {
        // The fixed text replaces the whole line, so time, thread, channel and message are all
        // absent.
        EXPECT_EQ(Channel::formatMessage("Server", "msg", static_cast<Channel::EMessageLevel>(level), 1),
                  "LEVEL NOT RECOGNIZED");
    }
}

TEST(Channel, LinesCarryTheCallingThreadsKernelNumber)
{
    VelmorTest::CoreLogCapture capture;
    ZYR_WARN("ThreadNumber", "hello {0}", 1);
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    // The closing bracket is left out of the search because padding may follow a short number.
    EXPECT_NE(lines[0].line.find("[T" + std::to_string(::gettid())), std::string::npos) << lines[0].line;
    EXPECT_EQ(lines[0].level, "WARN");
    EXPECT_EQ(lines[0].channel, "ThreadNumber");
    EXPECT_EQ(lines[0].message, "hello 1");
}

TEST(Channel, NewChannelShowsWarnAndAboveOnly)
{
    VelmorTest::CoreLogCapture capture;
    ZYR_TRACE("Fresh", "t");
    ZYR_DEBUG("Fresh", "d");
    ZYR_WARN("Fresh", "w");
    ZYR_ERROR("Fresh", "e");
    ZYR_FATAL("Fresh", "f");
    std::vector<std::string> shown;
    for (auto& line : capture.lines()) {
        shown.push_back(line.level + ":" + line.message);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"WARN:w", "ERROR:e", "FATAL:f"}));
}

TEST(Channel, ThresholdIsInclusiveAndSharedByName)
{
    VelmorTest::CoreLogCapture capture;
    auto first = ChannelContainer::GetChannel("Shared");
    auto second = ChannelContainer::GetChannel("Shared");
    ASSERT_EQ(first, second);
    // Set through one handle and read through the other, to show that both reach the same
    // threshold.
    first->SetThreshold(Channel::ERROR);
    EXPECT_EQ(second->GetThreshold(), Channel::ERROR);

    second->Message(Channel::ERROR, "at threshold");
    second->Message(Channel::WARN, "below");
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "at threshold");
}

TEST(Channel, SetLogLevelOfAllReachesExistingChannelsOnly)
{
    auto existing = ChannelContainer::GetChannel("Existing");
    ChannelContainer::instance()->setLogLevelOfAll(Channel::DEBUG);
    EXPECT_EQ(existing->GetThreshold(), Channel::DEBUG);
    // "MadeLater" is first asked for after the change, so it starts at the default WARN.
    EXPECT_EQ(ChannelContainer::GetChannel("MadeLater")->GetThreshold(), Channel::WARN);
}

TEST(Channel, SuppressedMessageIsNeverFormatted)
{
    VelmorTest::CoreLogCapture capture;
    int evaluated = 0;
    auto argument = [&] {
        // Counts evaluations: below the threshold the macro must not even evaluate its arguments,
        // let alone format them.
        ++evaluated;
        return ThrowsWhenFormatted{};
    };
    ZYR_DEBUG("Quiet", "{0}", argument());
    EXPECT_EQ(evaluated, 0);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(Channel, MessageTextIsNotAFormat)
{
    VelmorTest::CoreLogCapture capture;
    // The unmatched brace would make fmt throw if this text were parsed as a format.
    ChannelContainer::GetChannel("Braces")->Message(Channel::WARN, "a {0} {");
    // Here the braces arrive inside an argument, whose text must not be searched for placeholders
    // again.
    ZYR_WARN("Braces", "{0}", "b {1} }");
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "a {0} {");
    EXPECT_EQ(lines[1].message, "b {1} }");
}

TEST(Channel, AFailingStatementIsReportedAndDoesNotThrow)
{
    VelmorTest::CoreLogCapture capture;
    EXPECT_NO_THROW(ZYR_WARN("Failing", "{0}", ThrowsWhenFormatted{}));
    auto lines = capture.onChannel("channel");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR");
    EXPECT_EQ(lines[0].message.rfind("Exception while logging\nCaught location:Ostrum/Debug/tests/ChannelTests.cpp : ", 0), 0u)
        << lines[0].message;
    EXPECT_NE(lines[0].message.find("cannot format this"), std::string::npos);
    // Formatting failed before a line was made, so nothing reaches the statement's own channel.
    EXPECT_TRUE(capture.onChannel("Failing").empty());
}

TEST(Channel, LinesVanishAfterTheLogSystemIsShutDown)
{
    auto manager = LogFileManager::get();
    ASSERT_TRUE(manager);
    manager->shutdown(true);
    EXPECT_FALSE(LogFileManager::get());
    // With no manager left the line is dropped, and logging must not make a new manager, as the
    // last check confirms.
    EXPECT_NO_THROW(ZYR_ERROR("AfterShutdown", "dropped {0}", 1));
    EXPECT_FALSE(LogFileManager::get());
}
