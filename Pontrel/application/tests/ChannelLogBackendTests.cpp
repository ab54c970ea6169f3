// Log routing into the core's channels: Halvik's log from a source file
// reaches the channel of that file's name, levels keep their meaning, levels
// outside the core's are dropped, each category is a channel, and the error
// attached to a line reaches the log file with it.

#include "Pontrel/application/ChannelLogBackend.h"
#include "Pontrel/application/InteropInit.h"

#include "Halvik/Util/BaseError.h"
#include "Halvik/Util/Log.h"
#include "Ostrum/Debug/LogFileManager.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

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

// The lines of every log file below the folder.
std::vector<std::string> logFileLines(const boost::filesystem::path& folder)
{
    std::vector<std::string> lines;
    for (boost::filesystem::recursive_directory_iterator it(folder), end; it != end; ++it) {
        if (boost::filesystem::is_regular_file(it->path())) {
            std::istringstream text(VelmorTest::readFile(it->path()));
            for (std::string line; std::getline(text, line);) {
                lines.push_back(line);
            }
        }
    }
    return lines;
}

// The real log file of a process is final once shut down, so a child writes
// it (threadsafe style: the child runs this test from its start) into the
// parent's folder, handed over in the environment.
TEST_F(BridgeLogRouting, TheErrorOfALineIsWrittenToTheLogFileWithIt)
{
    static const char* const folderVariable = "VELMOR_BRIDGE_LOG_FILE_FOLDER";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VelmorTest::TempDir dir;
    if (!std::getenv(folderVariable)) {
        ::setenv(folderVariable, dir.path().c_str(), 1);
    }
    const boost::filesystem::path folder = std::getenv(folderVariable);
    EXPECT_EXIT(
        {
            LogFileManager::exchangeInstance(nullptr);
            const auto manager = LogFileManager::get();
            manager->init(folder);
            Halvik::Log::error("Failed to process ChannelNode-7",
                               std::make_exception_ptr(Halvik::BaseError("Could not find a processor for ChannelNode-7")));
            manager->shutdown(true);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    ::unsetenv(folderVariable);

    // Shutting down closed the current file into the pending ones.
    const std::vector<std::string> lines = logFileLines(folder);
    std::vector<std::string> written;
    for (const std::string& line : lines) {
        if (line.find("Failed to process ChannelNode-7") != std::string::npos) {
            written.push_back(line);
        }
    }
    ASSERT_EQ(written.size(), 1u) << lines.size() << " lines";
    EXPECT_NE(written[0].find("[ChannelLogBackendTests.cpp]"), std::string::npos) << written[0];
    EXPECT_NE(written[0].find("Could not find a processor for ChannelNode-7"), std::string::npos) << written[0];
}

} // namespace
