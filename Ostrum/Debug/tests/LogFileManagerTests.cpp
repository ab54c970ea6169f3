/*
 * Checks the life of log files on disk, with a fresh temporary folder for each test. Log lines go
 * to one open file in "current"; a rotation closes it into "pending" and opens the next, and a
 * successful upload moves it on to "uploaded". The tests age files by setting their write times,
 * since trimming and the collection of recent lines go by age and not by name. After a shutdown or
 * a crash get() returns nothing, so the tests that need a manager count on a process whose log
 * system has not been ended.
 */
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/LogFileManager.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <thread>

namespace fs = boost::filesystem;
using VelmorTest::ChildProcessRun;
using VelmorTest::readFile;
using VelmorTest::runChildProcess;
using VelmorTest::TempDir;
using VelmorTest::writeFile;

namespace {

// A folder that does not exist gives an empty list. Directory iteration has no set order, so the
// names are sorted; as they begin with date and time, this normally puts the oldest first.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    if (fs::is_directory(folder)) {
        for (fs::directory_iterator it(folder), end; it != end; ++it) {
            names.push_back(it->path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A wrong count is recorded as a failure but does not stop the test: the caller then gets an empty
// path, or the first of several names.
fs::path onlyFileIn(const fs::path& folder)
{
    auto names = namesIn(folder);
    EXPECT_EQ(names.size(), 1u) << folder;
    return names.empty() ? fs::path() : folder / names[0];
}

unsigned modeOf(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    return st.st_mode & 0777;
}

// A closed log file of the given size, last written `age` seconds ago.
void oldLogFile(const fs::path& file, std::size_t size, int age, char fill = 'x')
{
    writeFile(file, std::string(size, fill));
    // Set after the write, which would itself renew the time. A negative age gives a time in the
    // future.
    fs::last_write_time(file, std::time(nullptr) - age);
}

boost::shared_ptr<LogFileManager> initialisedManager(const fs::path& root)
{
    auto manager = LogFileManager::get();
    EXPECT_TRUE(manager);
    manager->init(root);
    return manager;
}

} // namespace

TEST(LogFileManager, InitOpensOnePrivateFileNamedAfterTheLocalTime)
{
    TempDir dir;
    const auto root = dir / "documents" / "logs";
    initialisedManager(root);

    const auto current = onlyFileIn(root / "current");
    // The six-digit fraction is optional in the name, so both forms pass.
    EXPECT_TRUE(std::regex_match(current.filename().string(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}(\.\d{6})?\.log)")))
        << current;
    EXPECT_EQ(modeOf(current), 0600u);
    // "documents" did not exist either, so init also has to make the parents of the root private.
    for (const auto& folder : {dir / "documents", root, root / "current", root / "pending", root / "uploaded"}) {
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    }
    EXPECT_TRUE(namesIn(root / "pending").empty());
}

TEST(LogFileManager, InitFailsWhenAFolderCannotBeMade)
{
    TempDir dir;
    writeFile(dir / "logs", "a file where the folder should be");
    EXPECT_THROW(LogFileManager::get()->init(dir / "logs"), fs::filesystem_error);
}

TEST(LogFileManager, FoldersLeftOpenToOthersAreMadePrivateAtInit)
{
    TempDir dir;
    const auto root = dir / "logs";
    // The modes are set with chmod because those given at creation are subject to the process's
    // umask.
    for (const auto& folder : {root, root / "current", root / "pending", root / "uploaded"}) {
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0755);
    }
    ::chmod((root / "pending").c_str(), 0777);
    initialisedManager(root);

    for (const auto& folder : {root, root / "current", root / "pending", root / "uploaded"}) {
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    }
}

TEST(LogFileManager, ChannelLinesReachTheCurrentFile)
{
    TempDir dir;
    initialisedManager(dir.path());
    ZYR_WARN("LogFileTest", "written {0}", 42);

    const auto current = onlyFileIn(dir / "current");
    // The file can lag behind the logging call, so the test polls for the line instead of reading
    // once.
    EXPECT_TRUE(VelmorTest::waitUntil([&] {
        return readFile(current).find("[LogFileTest] written 42\n") != std::string::npos;
    })) << readFile(current);
}

TEST(LogFileManager, FileLeftByAnEarlierRunGoesToUploaded)
{
    TempDir dir;
    fs::create_directories(dir / "current");
    oldLogFile(dir / "current" / "2019-03-08T14-05-09.123456.log", 10, 60);
    initialisedManager(dir.path());

    // A file found in "current" at init skips "pending", so it will not be offered for upload.
    EXPECT_EQ(namesIn(dir / "uploaded"), std::vector<std::string>{"2019-03-08T14-05-09.123456.log"});
    EXPECT_TRUE(namesIn(dir / "pending").empty());
    EXPECT_EQ(namesIn(dir / "current").size(), 1u);
}

TEST(LogFileManager, SeventhRotationDeletesTheOldestPendingFile)
{
    TempDir dir;
    auto manager = initialisedManager(dir.path());
    std::vector<std::string> closed;
    // Each call closes the current file into "pending". The folder keeps six, so the seventh call
    // pushes out closed[0] and leaves closed[1] to closed[6].
    for (int i = 0; i < 7; ++i) {
        closed.push_back(onlyFileIn(dir / "current").filename().string());
        manager->onBackground();
    }
    const auto pending = namesIn(dir / "pending");
    EXPECT_EQ(pending, std::vector<std::string>(closed.begin() + 1, closed.end()));
    EXPECT_EQ(namesIn(dir / "current").size(), 1u);
}

TEST(LogFileManager, PendingUploadsEndWithTheJustClosedFile)
{
    TempDir dir;
    auto manager = LogFileManager::get();
    EXPECT_TRUE(manager->flushCurrentFileAndGetPendingUploads().empty()) << "before init";

    manager->init(dir.path());
    // Written 600 seconds ago, this file is older than the one about to be closed and so comes
    // first in the list.
    oldLogFile(dir / "pending" / "2019-03-08T14-05-09.123456.log", 10, 600);
    const auto justClosed = onlyFileIn(dir / "current").filename();

    const auto uploads = manager->flushCurrentFileAndGetPendingUploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0], dir / "pending" / "2019-03-08T14-05-09.123456.log");
    EXPECT_EQ(uploads[1], dir / "pending" / justClosed);
    EXPECT_EQ(namesIn(dir / "current").size(), 1u);
}

TEST(LogFileManager, UploadedFileMovesAndTheOldestUploadedGoes)
{
    TempDir dir;
    auto manager = initialisedManager(dir.path());
    // The ages fall from 6000 to 5500 seconds, so the file of 2019-03-01 is the oldest. The upload
    // brings a seventh file, and that oldest one has to go.
    for (int i = 0; i < 6; ++i) {
        oldLogFile(dir / "uploaded" / ("2019-03-0" + std::to_string(i + 1) + "T10-00-00.log"), 10, 6000 - i * 100);
    }
    // The just closed file stands last in the list.
    const auto file = manager->flushCurrentFileAndGetPendingUploads().back();
    manager->onFileSucceededUpload(file);

    const auto uploaded = namesIn(dir / "uploaded");
    ASSERT_EQ(uploaded.size(), 6u);
    EXPECT_EQ(uploaded.front(), "2019-03-02T10-00-00.log");
    EXPECT_EQ(uploaded.back(), file.filename().string());
    EXPECT_TRUE(namesIn(dir / "pending").empty());
}

TEST(LogFileManager, TrimmingFollowsAgeAcrossTheRepeatedHour)
{
    // When daylight-saving time ends, 01:45 is written before the second 01:30.
    TempDir dir;
    auto manager = initialisedManager(dir.path());
    oldLogFile(dir / "pending" / "2019-11-03T01-45-00.log", 10, 7200);
    oldLogFile(dir / "pending" / "2019-11-03T01-30-00.log", 10, 3600);
    // These four are 1800 to 1620 seconds old. With the two above they make six, and the file
    // closed by onBackground is the seventh. By name 01-30 would be deleted; by age it is 01-45,
    // written 7200 seconds ago against 3600.
    for (int i = 0; i < 4; ++i) {
        oldLogFile(dir / "pending" / ("2019-11-04T0" + std::to_string(i) + "-00-00.log"), 10, 1800 - i * 60);
    }
    manager->onBackground();

    const auto pending = namesIn(dir / "pending");
    ASSERT_EQ(pending.size(), 6u);
    EXPECT_EQ(std::count(pending.begin(), pending.end(), "2019-11-03T01-45-00.log"), 0);
    EXPECT_EQ(std::count(pending.begin(), pending.end(), "2019-11-03T01-30-00.log"), 1);
}

TEST(LogFileManager, MostRecentLinesStopBeforeTheLimit)
{
    TempDir dir;
    auto manager = initialisedManager(dir.path());
    // Newest first: 30000, 15000, 10000 bytes. The open current file is
    // newer still but empty.
    oldLogFile(dir / "uploaded" / "2019-03-08T10-00-00.log", 10000, 300, 'c');
    oldLogFile(dir / "pending" / "2019-03-08T11-00-00.log", 15000, 200, 'b');
    oldLogFile(dir / "pending" / "2019-03-08T12-00-00.log", 30000, 100, 'a');

    // The two newest files give 45000 bytes; the third would bring the total to 55000 and is left
    // out whole, not cut. Files are picked from the newest backwards, but the text runs from old
    // to new.
    EXPECT_EQ(manager->getMostRecentLogLines(), std::string(15000, 'b') + std::string(30000, 'a'));
}

TEST(LogFileManager, MostRecentLinesTakeTheNewestFileWhole)
{
    TempDir dir;
    auto manager = initialisedManager(dir.path());
    // The age of -100 dates this file 100 seconds ahead, which makes it newer than the open
    // current file. As the newest it is returned whole in spite of its size, and then there is no
    // room left even for the 10 bytes of the other.
    oldLogFile(dir / "pending" / "2019-03-08T12-00-00.log", 80000, -100, 'a');
    oldLogFile(dir / "pending" / "2019-03-08T11-00-00.log", 10, 200, 'b');

    EXPECT_EQ(manager->getMostRecentLogLines(), std::string(80000, 'a'));
}

TEST(LogFileManager, MostRecentLinesFollowAgeAcrossTheRepeatedHour)
{
    TempDir dir;
    auto manager = initialisedManager(dir.path());
    oldLogFile(dir / "pending" / "2019-11-03T01-45-00.log", 10, 7200, 'o');
    oldLogFile(dir / "pending" / "2019-11-03T01-30-00.log", 10, 3600, 'n');

    // The file marked 'o' is the older by write time and comes first, although its name sorts
    // after the other.
    EXPECT_EQ(manager->getMostRecentLogLines(), std::string(10, 'o') + std::string(10, 'n'));
}

TEST(LogFileManager, ShutdownWritesEverythingQueuedAndEndsTheLogSystem)
{
    TempDir dir;
    auto manager = initialisedManager(dir.path());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                ZYR_WARN("Writer", "thread {0} line {1}", t, i);
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    // The writers are joined first, so all 800 lines (4 threads with 200 each) have been logged
    // before the shutdown begins.
    manager->shutdown(true);

    EXPECT_FALSE(LogFileManager::get());
    // Logging stays possible after the end of the log system; the line is dropped without an
    // exception.
    EXPECT_NO_THROW(ZYR_ERROR("Writer", "after shutdown"));
    EXPECT_TRUE(namesIn(dir / "current").empty());
    const auto text = readFile(onlyFileIn(dir / "pending"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 800);
    EXPECT_EQ(text.find("after shutdown"), std::string::npos);
    // Each thread's lines stand in the order it logged them, also those the
    // shutdown found still queued.
    for (int t = 0; t < 4; ++t) {
        std::size_t previous = 0;
        for (int i = 0; i < 200; ++i) {
            const std::size_t at = text.find("thread " + std::to_string(t) + " line " + std::to_string(i) + "\n");
            ASSERT_NE(at, std::string::npos) << t << " " << i;
            ASSERT_GE(at, previous) << "thread " << t << " line " << i;
            previous = at;
        }
    }
}

TEST(LogFileManager, CrashReturnsTheRecentLines)
{
    TempDir dir;
    auto manager = initialisedManager(dir.path());
    ZYR_ERROR("Crash", "last words");
    // There is no wait between the logging call and this one, so onCrash itself has to account for
    // lines not yet written.
    const auto recent = manager->onCrash();
    EXPECT_NE(recent.find("[Crash] last words\n"), std::string::npos) << recent;
    EXPECT_FALSE(LogFileManager::get());
}

// Names the log folder of a process the next test starts: the process logs
// one line and crashes at once (a process has one log system, which a crash
// ends for good).
const char* const kLogCrashChild = "VELMOR_LOG_CRASH_CHILD";
const int kLogCrashBurst = 300;

TEST(LogFileManager, TheLineLoggedJustBeforeACrashIsAmongTheRecentLines)
{
    // The test plays two parts: with the variable set it is the child that logs and crashes,
    // otherwise it is the parent that starts the children and counts their results.
    if (const char* folder = std::getenv(kLogCrashChild)) {
        auto manager = initialisedManager(folder);
        // A burst keeps the log thread busy taking lines as the crash comes.
        for (int i = 0; i < kLogCrashBurst; ++i) {
            ZYR_ERROR("Crash", "line {0}", i);
        }
        const auto recent = manager->onCrash();
        int found = 0;
        for (int i = 0; i < kLogCrashBurst; ++i) {
            found += recent.find(fmt::format("[Crash] line {0}\n", i)) != std::string::npos ? 1 : 0;
        }
        std::printf("%s\n", found == kLogCrashBurst ? "found" : "missing");
        std::fflush(stdout);
        // Ending here keeps the test framework from printing its own summary, so the result stays
        // the last line of output, where the parent looks for it.
        std::_Exit(0);
    }

    // The log thread may be taking the line just as the crash ends the log
    // system: many crashes meet that moment.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    int missing = 0;
    for (int run = 0; run < 150; ++run) {
        TempDir dir;
        const ChildProcessRun child
            = runChildProcess({self, "--gtest_filter=LogFileManager.TheLineLoggedJustBeforeACrashIsAmongTheRecentLines"},
                              {std::string(kLogCrashChild) + "=" + dir.path().string()});
        // A child that ends in another way stops the test here, so it is not mistaken for a lost
        // line.
        ASSERT_EQ(child.exitCode, 0) << "run " << run;
        ASSERT_FALSE(child.lines.empty()) << "run " << run;
        ASSERT_TRUE(child.lines.back() == "found" || child.lines.back() == "missing") << child.lines.back();
        missing += child.lines.back() == "missing" ? 1 : 0;
    }
    EXPECT_EQ(missing, 0) << "of 150 crashes";
}
