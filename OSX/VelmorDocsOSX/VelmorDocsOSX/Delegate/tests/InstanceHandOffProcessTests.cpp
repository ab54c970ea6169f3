// Starts of the program over the same per-user folders, each a process of
// its own cut down to the single-instance hand-over (InstanceHandOffChild),
// on the real local socket: however they are timed, one of them is the
// running instance and every other hands its links to it and ends.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/InstanceHandOff.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

// The per-user folders the starts share.
struct UserFolders {
    // Tests declare the folders before their starts. Locals are destroyed in reverse order, so the
    // processes are gone before the folders are.
    TempDir root;
    UserFolders()
    {
        for (const char* name : {"data", "cache", "runtime"}) {
            fs::create_directories(root / name);
            // Owner-only access, mode 0700, is what the XDG rules demand of the runtime folder.
            fs::permissions(root / name, fs::owner_all);
        }
    }
    std::vector<std::string> environment() const
    {
        return {"XDG_DATA_HOME=" + (root / "data").string(), "XDG_CACHE_HOME=" + (root / "cache").string(),
                "XDG_RUNTIME_DIR=" + (root / "runtime").string()};
    }
};

// One start, held until its gate is opened; killed by its process id if a
// test leaves it running.
class Start {
public:
    // Started in `folder` when one is given.
    Start(const UserFolders& folders, const std::string& name, int gate, const std::vector<std::string>& links,
          const fs::path& folder = fs::path())
        : report_(folders.root / (name + ".report")), output_(folders.root / (name + ".output"))
    {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable = *entry;
            // Only a match at position 0 counts, so this drops exactly the variables whose names
            // begin with XDG_. The child then sees the test's folders and none of the user's own.
            if (variable.rfind("XDG_", 0) != 0)
                variables.push_back(variable);
        }
        for (const std::string& variable : folders.environment())
            variables.push_back(variable);
        // The pointers refer into the strings of `variables`, so they are collected only after the
        // last string was added; a growing vector would move the strings.
        std::vector<char*> environment;
        for (std::string& variable : variables)
            environment.push_back(variable.data());
        environment.push_back(nullptr);

        std::string program = programBeside("velmorui_handoff_child");
        std::string report = report_.string();
        std::vector<std::string> given = links;
        // The order the child expects: its program name, the report file, then the links from
        // argv[2] on. `given` is a copy because argv needs writable characters.
        std::vector<char*> argv{program.data(), report.data()};
        for (std::string& link : given)
            argv.push_back(link.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child waits on the gate as its standard input. The duplicate made here survives the
        // exec, while the pipe's original descriptors are close-on-exec.
        posix_spawn_file_actions_adddup2(&actions, gate, STDIN_FILENO);
        const std::string output = output_.string();
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Must follow the opening of standard output, since it copies that descriptor; both
        // streams end up in the one output file.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (!folder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        // posix_spawn returns the error number itself and does not report through errno; 0 means
        // the process was started.
        spawned_ = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environment.data());
        posix_spawn_file_actions_destroy(&actions);
    }

    ~Start()
    {
        // Once a status is recorded the process has been reaped and its id may belong to another
        // one, so it must not be signalled again.
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    int spawnError() const { return spawned_; }

    bool running()
    {
        int status = 0;
        // With WNOHANG, waitpid gives 0 while the child runs and its id once it has ended. That
        // call also reaps the child, so the status is kept here and never asked for twice.
        if (!status_ && pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = status;
        return pid_ > 0 && !status_;
    }
    bool endedCleanly()
    {
        // Called for its side effect: it collects the exit status if the process has ended since
        // the last look.
        running();
        // A start ended by a signal, as kill() does it, is not a clean end.
        return status_ && WIFEXITED(*status_) && WEXITSTATUS(*status_) == 0;
    }
    // The report's lines; empty unless this start became the running one.
    std::vector<std::string> report() const
    {
        std::vector<std::string> lines;
        if (!fs::exists(report_))
            return lines;
        std::istringstream in(readFile(report_));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool isTheRunningInstance() const
    {
        // The child writes "running" before any other line, so the first line decides. The answer
        // comes from the file and stays true after the process has been killed.
        const std::vector<std::string> lines = report();
        return !lines.empty() && lines.front() == "running";
    }
    std::string output() const { return fs::exists(output_) ? readFile(output_) : std::string(); }

    void kill()
    {
        if (running()) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            // Recorded so that the destructor leaves the reaped process alone.
            status_ = status;
        }
    }

private:
    fs::path report_;
    fs::path output_;
    // Stays -1 when nothing was started. The checks for a positive id matter, because kill() takes
    // -1 as every process it may signal.
    pid_t pid_ = -1;
    int spawned_ = -1;
    std::optional<int> status_;
};

// A pipe whose write end, closed, releases every start that reads the other.
struct Gate {
    int ends[2] = {-1, -1};
    // Close-on-exec keeps the write end out of the children. A child that inherited it would hold
    // the pipe open, and the starts would never read its end.
    Gate() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
    ~Gate()
    {
        open();
        if (ends[0] >= 0)
            ::close(ends[0]);
    }
    void open()
    {
        if (ends[1] >= 0)
            ::close(ends[1]);
        // Makes a second call harmless: the destructor opens the gate again, and by then the
        // descriptor number may be in use for something else.
        ends[1] = -1;
    }
};

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(InstanceHandOffProcess, TwoStartsReleasedTogetherLeaveOneRunningInstanceThatHasEveryLink)
{
    // The order in which the two starts get ahead differs from run to run, so the race is
    // repeated, each time over new folders.
    constexpr int kTrials = 40;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const UserFolders folders;
        Gate gate;
        const std::string firstLink = "velmordocs://first.invalid/" + std::to_string(trial);
        const std::string secondLink = "velmordocs://second.invalid/" + std::to_string(trial);
        Start first(folders, "first", gate.ends[0], {firstLink});
        Start second(folders, "second", gate.ends[0], {secondLink});
        ASSERT_EQ(first.spawnError(), 0);
        ASSERT_EQ(second.spawnError(), 0);
        gate.open();

        // Settled: one has handed over and ended, the other runs and has
        // both links; or both claim to be the running instance.
        const auto settled = [&] {
            // Two running instances are the failure looked for. Counting that as settled ends the
            // wait at once and leaves the verdict to the assertion below.
            const bool both = first.isTheRunningInstance() && second.isTheRunningInstance();
            for (Start* runner : {&first, &second}) {
                Start* other = runner == &first ? &second : &first;
                const std::vector<std::string> lines = runner->report();
                // The other start may end before the runner has written the link it was handed, so
                // both links must be in the report too.
                if (runner->isTheRunningInstance() && !other->running()
                    && (contains(lines, "own " + firstLink) || contains(lines, "handed " + firstLink))
                    && (contains(lines, "own " + secondLink) || contains(lines, "handed " + secondLink)))
                    return true;
            }
            return both;
        };
        ASSERT_TRUE(waitUntil(settled, std::chrono::seconds(60)))
            << "first running " << first.running() << ", second running " << second.running() << "\n"
            << first.output() << second.output();

        // Exactly one of the two must be the running instance; only then is the choice of runner
        // and handing start below meaningful.
        ASSERT_NE(first.isTheRunningInstance(), second.isTheRunningInstance())
            << "both starts run as the program\n" << first.output() << second.output();
        Start& runner = first.isTheRunningInstance() ? first : second;
        Start& handing = first.isTheRunningInstance() ? second : first;
        EXPECT_TRUE(runner.running()) << runner.output();
        EXPECT_TRUE(handing.endedCleanly()) << handing.output();
        const std::vector<std::string> lines = runner.report();
        // Each link once: the runner's own, and the one handed to it.
        EXPECT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
        runner.kill();
    }
}

TEST(InstanceHandOffProcess, HandedOverPathsKeepTheirBytesAndARelativeOneGetsTheFolderOfItsStart)
{
    const UserFolders folders;
    Gate firstGate;
    // Started without links, so its report holds only "running" until the second start hands
    // something over.
    Start first(folders, "first", firstGate.ends[0], {});
    ASSERT_EQ(first.spawnError(), 0);
    firstGate.open();
    // Also ends when the process quits early, so a failed start is reported at once by the next
    // assertion.
    ASSERT_TRUE(waitUntil([&] { return first.isTheRunningInstance() || !first.running(); }, std::chrono::seconds(60)))
        << first.output();
    ASSERT_TRUE(first.isTheRunningInstance()) << first.output();

    // File names are bytes: these are no UTF-8.
    const fs::path startedIn = folders.root / "caf\xe9";
    fs::create_directories(startedIn);
    const std::string absolute = (folders.root / "Na\xefve \xff.obr").string();
    // The literal is split because a hex escape takes in every hex digit that follows, and the "f"
    // would become part of it.
    const std::string relative = "r\xe9" "f\xe9rences.tr5";
    Gate secondGate;
    Start second(folders, "second", secondGate.ends[0], {absolute, relative, "velmordocs://search/\xe9t\xe9"}, startedIn);
    ASSERT_EQ(second.spawnError(), 0);
    secondGate.open();
    ASSERT_TRUE(waitUntil([&] { return !second.running(); }, std::chrono::seconds(60))) << second.output();
    EXPECT_TRUE(second.endedCleanly()) << second.output();
    // The order of the arguments is kept. Only the relative path changes: it is joined to the
    // folder the second start ran in, not to that of the running instance.
    const std::vector<std::string> expected{"running", "handed " + absolute, "handed " + (startedIn / relative).string(),
                                            "handed velmordocs://search/\xe9t\xe9"};
    // The report is written by the first process, which may lag behind the end of the second. The
    // exact comparison afterwards also catches surplus lines.
    EXPECT_TRUE(waitUntil([&] { return first.report().size() >= expected.size(); }, std::chrono::seconds(60)));
    EXPECT_EQ(first.report(), expected);
    first.kill();
}

// The environment variable set for the object's life, then restored.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        // Copied before the change, as setenv may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        // A variable that was not set before is removed again, not left behind as an empty one.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(InstanceHandOffProcess, WhenTheRunningInstanceCannotListenALaterStartEndsInsteadOfRunningBeside)
{
    const UserFolders folders;
    std::string socket;
    {
        // The path is worked out in this process, so it needs the same folders the starts are
        // given. The inner block restores the environment right after.
        const ScopedVariable data("XDG_DATA_HOME", (folders.root / "data").string());
        const ScopedVariable runtime("XDG_RUNTIME_DIR", (folders.root / "runtime").string());
        socket = InstanceHandOff::socketPath();
    }
    // Something that is no socket, and cannot be removed as one, is in the way.
    fs::create_directories(socket);

    Gate firstGate;
    Start first(folders, "first", firstGate.ends[0], {"velmordocs://first.invalid/alone"});
    ASSERT_EQ(first.spawnError(), 0);
    firstGate.open();
    ASSERT_TRUE(waitUntil([&] { return first.isTheRunningInstance() || !first.running(); }, std::chrono::seconds(60)))
        << first.output();
    // An instance that cannot listen still becomes the running one.
    ASSERT_TRUE(first.isTheRunningInstance()) << first.output();

    Gate secondGate;
    Start second(folders, "second", secondGate.ends[0], {"velmordocs://second.invalid/later"});
    ASSERT_EQ(second.spawnError(), 0);
    secondGate.open();
    // Either outcome ends the wait; the checks below tell them apart.
    ASSERT_TRUE(waitUntil([&] { return second.isTheRunningInstance() || !second.running(); },
                          std::chrono::seconds(60)))
        << second.output();
    EXPECT_FALSE(second.isTheRunningInstance()) << second.output();
    // Exit status 0 without a "running" line means that handOver returned true in the child.
    EXPECT_TRUE(second.endedCleanly()) << second.output();
    EXPECT_TRUE(first.running()) << first.output();
    first.kill();
}

} // namespace
