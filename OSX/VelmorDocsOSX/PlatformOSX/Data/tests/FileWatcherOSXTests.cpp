// The watcher of an edited working copy at a fraction of its pace: change
// reports from the modification checks, the holder polls and the close
// report, and the holder scan over the real and a scratch proc tree.

#include "OSX/VelmorDocsOSX/PlatformOSX/Data/FileWatcherOSX.h"

#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/tests/InertEditableDocument.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = boost::filesystem;
using namespace std::chrono_literals;
using Zyr::filesystem::FileWatcherOSX;

namespace {

class WatchedDocument : public VelmorTest::InertEditableDocument {
public:
    explicit WatchedDocument(std::string path) : path_(std::move(path)) {}
    NodeIDPtr getNodeID() const override { return NodeIDConcreteType<NodeIDTypes::ChannelNode_type>(5).clone(); }
    std::string getFilePath() const override { return path_; }
    void notifyDocumentChanged() override { ++changes; }
    void notifyDocumentClosed() override { ++closes; }

    std::atomic<int> changes{0};
    std::atomic<int> closes{0};

private:
    const std::string path_;
};

// A program that opens the file and holds it until its standard input
// closes, then ends; started from the given executable (a copy of the
// shell under another name, for instance).
class FileHolder {
public:
    FileHolder(const std::string& shell, const fs::path& file)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::string name = fs::path(shell).filename().string();
        std::string script = "exec 3<\"$0\"; echo held; read line";
        std::string path = file.string();
        char* argv[] = {name.data(), const_cast<char*>("-c"), script.data(), path.data(), nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, shell.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        input_ = fds[1];
    }
    ~FileHolder() { release(); }
    void release()
    {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

struct FileWatcherOSXTest : ::testing::Test {
    FileWatcherOSXTest()
    {
        // Made on the main thread before the watcher's threads reach it.
        WorkQueue::sharedInstance();
        VelmorTest::writeFile(copy, "content");
        fs::last_write_time(copy, 1700000000);
        settings.checkInterval = 10ms;
        settings.firstPoll = 40ms;
        settings.pollInterval = 200ms;
        settings.extraPoll = 20ms;
        FileWatcherOSX::setSettings(settings);
    }
    ~FileWatcherOSXTest() override
    {
        if (watcher) {
            watcher->stop();
        }
        FileWatcherOSX::setSettings(FileWatcherOSX::Settings());
    }
    void watch()
    {
        FileWatcherOSX::setSettings(settings);
        watcher = FileWatcherOSX::make(document);
        watcher->start();
    }
    // A save that moves the time on by the seconds given.
    void save(std::time_t at) { fs::last_write_time(copy, at); }
    // Waits for two more checks: the first may have read the time before
    // the caller's change.
    bool checkedSinceNow()
    {
        const int before = watcher->checksRun();
        return VelmorTest::waitUntil([&] { return watcher->checksRun() >= before + 2; });
    }

    VelmorTest::TempDir scratch;
    fs::path copy = scratch / "Plan.txt";
    boost::shared_ptr<WatchedDocument> document = boost::make_shared<WatchedDocument>(copy.string());
    FileWatcherOSX::Settings settings;
    boost::shared_ptr<FileWatcherOSX> watcher;
};

TEST_F(FileWatcherOSXTest, EachSaveIsReportedOnceAndFollowedByAnExtraPoll)
{
    // Timed polls far apart: every poll after the first is an extra one.
    settings.pollInterval = 60s;
    watch();
    ASSERT_TRUE(VelmorTest::waitUntil([this] { return watcher->pollsRun() == 1; }));
    save(1700000100);
    ASSERT_TRUE(VelmorTest::waitUntil([this] { return document->changes == 1 && watcher->pollsRun() == 2; }))
        << document->changes << " changes, " << watcher->pollsRun() << " polls";
    save(1700000200);
    ASSERT_TRUE(VelmorTest::waitUntil([this] { return document->changes == 2 && watcher->pollsRun() == 3; }))
        << document->changes << " changes, " << watcher->pollsRun() << " polls";
    EXPECT_FALSE(VelmorTest::waitUntil([this] { return document->changes > 2; }, 100ms));
}

TEST_F(FileWatcherOSXTest, OlderTimesAreNotReportedButTheNextSaveIs)
{
    watch();
    save(1600000000);
    ASSERT_TRUE(checkedSinceNow());
    EXPECT_EQ(document->changes, 0);
    // Still earlier than the first time, but later than the one stored now.
    save(1650000000);
    ASSERT_TRUE(VelmorTest::waitUntil([this] { return document->changes == 1; }));
}

TEST_F(FileWatcherOSXTest, ACopyDeletedAndMadeAgainIsReported)
{
    watch();
    fs::remove(copy);
    ASSERT_TRUE(checkedSinceNow());
    EXPECT_EQ(document->changes, 0);
    VelmorTest::writeFile(copy, "saved by delete and create");
    fs::last_write_time(copy, 1600000000);
    ASSERT_TRUE(VelmorTest::waitUntil([this] { return document->changes == 1; }));
}

TEST_F(FileWatcherOSXTest, ACopyNobodyHoldsEndsPollingSilently)
{
    settings.firstPoll = 10ms;
    settings.pollInterval = 20ms;
    watch();
    ASSERT_TRUE(VelmorTest::waitUntil([this] { return watcher->pollsRun() == 11; }));
    EXPECT_FALSE(VelmorTest::waitUntil([this] { return watcher->pollsRun() > 11; }, 200ms));
    EXPECT_EQ(document->closes, 0);
}

TEST_F(FileWatcherOSXTest, CleanupChecksAndRepeatedStartsBeforeAnyHolderDoNothing)
{
    settings.firstPoll = 60s;
    settings.pollInterval = 60s;
    watch();
    watcher->checkForCleanup();
    watcher->start();
    EXPECT_EQ(watcher->pollsRun(), 0);
    EXPECT_TRUE(watcher->isStarted());
    // One poller only: one report per save.
    save(1700000100);
    ASSERT_TRUE(VelmorTest::waitUntil([this] { return document->changes == 1; }));
    EXPECT_FALSE(VelmorTest::waitUntil([this] { return document->changes > 1; }, 100ms));
    watcher->stop();
    EXPECT_FALSE(watcher->isStarted());
    save(1700000200);
    EXPECT_FALSE(VelmorTest::waitUntil([this] { return document->changes > 1; }, 100ms));
}

TEST_F(FileWatcherOSXTest, AnEditorThatLetsTheCopyGoIsReportedOnce)
{
    VelmorTest::CoreLogCapture capture;
    FileHolder holder("/bin/sh", copy);
    watch();
    ASSERT_TRUE(VelmorTest::waitUntil(
        [&] { return !capture.matching("pidsAccessingPath for path: " + copy.string() + " process: ").empty(); }));
    // A cleanup check while the editor still holds the copy reports nothing.
    watcher->checkForCleanup();
    EXPECT_EQ(document->closes, 0);
    holder.release();
    ASSERT_TRUE(VelmorTest::waitUntil([this] { return document->closes == 1; }));
    const int polls = watcher->pollsRun();
    watcher->checkForCleanup();
    EXPECT_FALSE(VelmorTest::waitUntil([&] { return watcher->pollsRun() > polls; }, 500ms));
    EXPECT_EQ(document->closes, 1);
}

TEST_F(FileWatcherOSXTest, MakingAWatcherLowersTheChannelOnlyFromWarn)
{
    const boost::shared_ptr<Zyr::Channel> channel = Zyr::ChannelContainer::GetChannel("FileWatcherOSX");
    const std::pair<Zyr::Channel::EMessageLevel, Zyr::Channel::EMessageLevel> cases[] = {
        {Zyr::Channel::WARN, Zyr::Channel::DEBUG},
        {Zyr::Channel::ERROR, Zyr::Channel::DEBUG},
        {Zyr::Channel::TRACE, Zyr::Channel::TRACE},
        {Zyr::Channel::DEBUG, Zyr::Channel::DEBUG}};
    for (const auto& [before, after] : cases) {
        channel->SetThreshold(before);
        FileWatcherOSX::make(document);
        EXPECT_EQ(channel->GetThreshold(), after) << before;
    }
}

TEST(ProcessHolderScanTest, HoldersByDescriptorOrMapAndNamedByExecutable)
{
    VelmorTest::TempDir scratch;
    const fs::path copy = scratch / "Plan.txt";
    VelmorTest::writeFile(copy, "x");
    const fs::path proc = scratch / "proc";
    const auto process = [&proc](const std::string& pid) {
        fs::create_directories(proc / pid / "fd");
        return proc / pid;
    };
    fs::create_symlink(copy, process("101") / "fd" / "3");                   // by inode, no exe: its id
    fs::create_symlink(copy.string() + " (deleted)", process("102") / "fd" / "7"); // replaced by a rename-save
    fs::create_symlink("/usr/bin/editor", process("102") / "exe");
    struct stat status{};
    ASSERT_EQ(::stat(copy.c_str(), &status), 0);
    VelmorTest::writeFile(process("103") / "maps",
                          fmt::format("7f00-7f10 r--s 00000000 {0:02x}:{1:02x} {2} /elsewhere\n", major(status.st_dev),
                                      minor(status.st_dev), status.st_ino));
    fs::create_symlink("/usr/bin/viewer", process("103") / "exe");
    fs::create_symlink("/dev/null", process("104") / "fd" / "0");            // holds something else
    fs::create_symlink(copy, process(std::to_string(::getpid())) / "fd" / "9"); // this process
    fs::create_directories(proc / "self" / "fd");

    const auto names = ProcessHolderScan(proc).pidsAccessingPath(copy.string());
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::set<std::string>{"101", "editor", "viewer"}));
    EXPECT_FALSE(ProcessHolderScan(scratch / "no proc").pidsAccessingPath(copy.string()));
    EXPECT_THROW(ProcessHolderScan(proc).pidsAccessingPath(""), std::invalid_argument);
}

TEST(ProcessHolderScanTest, OneNamePerProgramAndNeverThisProcess)
{
    VelmorTest::TempDir scratch;
    const fs::path copy = scratch / "Plan.txt";
    VelmorTest::writeFile(copy, "x");
    std::ifstream ownReader(copy.string());
    ASSERT_TRUE(ownReader);
    const ProcessHolderScan scan;
    EXPECT_EQ(*scan.pidsAccessingPath(copy.string()), std::set<std::string>());

    const fs::path holderProgram = scratch / "edit-holder";
    fs::copy_file("/bin/sh", holderProgram);
    fs::permissions(holderProgram, fs::owner_all);
    FileHolder first(holderProgram.string(), copy);
    FileHolder second(holderProgram.string(), copy);
    ASSERT_TRUE(VelmorTest::waitUntil([&] {
        const auto names = scan.pidsAccessingPath(copy.string());
        return names && names->size() == 1 && names->count("edit-holder") == 1;
    }));
    EXPECT_EQ(scan.getProcessNameForPid(first.pid()), "edit-holder");
}

} // namespace
