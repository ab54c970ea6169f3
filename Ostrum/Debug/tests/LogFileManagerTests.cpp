#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/LogFileManager.h"
#include "Ostrum/Debug/LogFileManagerImpl.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <regex>

namespace fs = boost::filesystem;
using VelmorTest::TempDir;

namespace {

std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (fs::directory_iterator it(folder), end; it != end; ++it) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST(LogFileManager, ChannelLinesReachTheCurrentFile)
{
    TempDir dir;
    auto manager = LogFileManager::get();
    ASSERT_TRUE(manager);
    manager->init(dir.path());
    ZYR_WARN("LogFileTest", "written {0}", 42);

    auto current = filesIn(dir / "current");
    ASSERT_EQ(current.size(), 1u);
    EXPECT_TRUE(VelmorTest::waitUntil([&] {
        return VelmorTest::readFile(current[0]).find("[LogFileTest] written 42\n") != std::string::npos;
    })) << VelmorTest::readFile(current[0]);
}
