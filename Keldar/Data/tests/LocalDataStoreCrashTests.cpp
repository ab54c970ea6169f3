// The move into the local document store across crashes: a child process
// moves a file in and is ended at its Nth file write, rename or delete, for
// N = 1, 2, ... until a move completes. After each crash the file is either
// still where the user had it, with its bytes, or a store opened afresh
// lists it with those bytes; never neither.

#include "Keldar/Data/LocalStorage.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;

VelmorTest::ChildProcessRun runLocalMoveChild(const fs::path& root, const std::vector<std::string>& arguments)
{
    std::vector<std::string> all{VelmorTest::programBeside(VELMOR_LOCAL_MOVE_CRASH_CHILD)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return VelmorTest::runChildProcess(
        all, {"XDG_DATA_HOME=" + (root / "data").string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
              "XDG_CACHE_HOME=" + (root / "cache").string()});
}

} // namespace

TEST(LocalMoveCrash, AMoveKilledAtAnyFileOperationNeverLosesTheFile)
{
    const std::string bytes = "%PDF-1.4 the only copy of the minutes\n";
    std::istringstream forHash(bytes);
    const std::string listed = "listed Minutes.pdf " + LocalStorage::hashOfStream(forHash);

    bool completed = false;
    for (long crashAt = 1; !completed; ++crashAt) {
        SCOPED_TRACE("killed at file operation " + std::to_string(crashAt));
        ASSERT_LT(crashAt, 200) << "the move never completed";
        VelmorTest::TempDir root;
        const fs::path source = root.path() / "Downloads" / "Minutes.pdf";
        fs::create_directories(source.parent_path());
        VelmorTest::writeFile(source, bytes);

        const VelmorTest::ChildProcessRun moved
            = runLocalMoveChild(root.path(), {"move", source.string(), std::to_string(crashAt)});
        completed = moved.exitCode == 0;
        if (completed) {
            ASSERT_EQ(moved.lines, std::vector<std::string>{"moved"});
        } else {
            ASSERT_EQ(moved.exitCode, 77);
        }
        const VelmorTest::ChildProcessRun list = runLocalMoveChild(root.path(), {"list"});
        ASSERT_EQ(list.exitCode, 0);
        const bool inStore = std::count(list.lines.begin(), list.lines.end(), listed) == 1;
        const bool inPlace = fs::exists(source) && VelmorTest::readFile(source) == bytes;
        EXPECT_TRUE(inStore || inPlace) << "the file is gone";
        if (completed) {
            EXPECT_TRUE(inStore);
            EXPECT_FALSE(fs::exists(source));
        }
    }
}
