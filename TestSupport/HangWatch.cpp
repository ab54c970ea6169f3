#include "TestSupport/HangWatch.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace VelmorTest {

namespace {

void writeThreadStacks(pid_t pid, long seconds)
{
    std::fprintf(stderr, "\n*** test process %d still running after %ld s; its threads follow\n",
                 static_cast<int>(pid), seconds);
    std::fflush(stderr);
    const std::string target = std::to_string(pid);
    const char* argv[] = {"gdb", "-nx", "-batch", "-p", target.c_str(), "-ex", "thread apply all bt", nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // gdb's own chatter and the stacks both go where the test's errors go.
    ::posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t child = -1;
    const int failed = ::posix_spawnp(&child, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        std::fprintf(stderr, "*** no stacks: gdb could not be started\n");
        return;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

} // namespace

void startHangWatch()
{
    const char* value = std::getenv("VELMOR_TEST_HANG_SECONDS");
    const long seconds = value ? std::strtol(value, nullptr, 10) : 0;
    if (seconds <= 0) {
        return;
    }
    // Where Yama restricts tracing, only a named tracer may attach.
#ifdef PR_SET_PTRACER
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
#endif
    const pid_t pid = ::getpid();
    // A watch, not a wait: it sleeps out the limit once and then reports.
    std::thread([pid, seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        writeThreadStacks(pid, seconds);
    }).detach();
}

} // namespace VelmorTest
