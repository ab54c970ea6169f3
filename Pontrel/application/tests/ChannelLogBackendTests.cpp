// Log routing into the core's channels: Halvik's log from a source file
// reaches the channel of that file's name, levels keep their meaning, levels
// outside the core's are dropped, each category is a channel.

#include "Pontrel/application/ChannelLogBackend.h"
#include "Pontrel/application/InteropInit.h"

#include "Halvik/Util/Log.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class BridgeLogRouting : public ::testing::Test {
protected:
    BridgeLogRouting() { Pontrel::InteropInit::load(); }

    VelmorTest::CoreLogCapture log;
};

TEST_F(BridgeLogRouting, HalviksLogFromASourceFileReachesTheChannelOfThatFile)
{
    const int line = __LINE__ + 1;
    Halvik::Log::error("x");
    const auto lines = log.onChannel("ChannelLogBackendTests.cpp");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR");
    EXPECT_EQ(lines[0].message, "[TestBody():" + std::to_string(line) + "] x");
}

TEST_F(BridgeLogRouting, CoreLevelsPassUnchangedAndOthersAreDropped)
{
    struct Case {
        int raw;
        const char* written; // nullptr: nothing
    };
    const Case cases[] = {{3, "ERROR"}, {4, "FATAL"}, {6, nullptr}, {5, nullptr}, {-2, nullptr}, {-1, nullptr}};
    Pontrel::ChannelLogBackend backend;
    for (const Case& c : cases) {
        const std::string category = "LevelCase" + std::to_string(c.raw);
        backend.log("level " + std::to_string(c.raw), category, Halvik::ErrorLevel(c.raw), nullptr);
        const auto lines = log.onChannel(category);
        if (!c.written) {
            EXPECT_TRUE(lines.empty()) << c.raw;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.raw;
        EXPECT_EQ(lines[0].level, c.written) << c.raw;
        EXPECT_EQ(lines[0].message, "level " + std::to_string(c.raw));
    }
}

TEST_F(BridgeLogRouting, TwoCategoriesWriteToTwoChannels)
{
    Pontrel::ChannelLogBackend backend;
    backend.log("first", "RoutingOne", Halvik::ErrorLevel::error, nullptr);
    backend.log("second", "RoutingTwo", Halvik::ErrorLevel::warn, nullptr);
    const auto one = log.onChannel("RoutingOne");
    const auto two = log.onChannel("RoutingTwo");
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(one[0].message, "first");
    EXPECT_EQ(two[0].message, "second");
    EXPECT_EQ(two[0].level, "WARN");
}

} // namespace
