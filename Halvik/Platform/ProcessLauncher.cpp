/*
 * Starts a program from the caller's thread and leaves the wait for its end to a background task,
 * which settles the promise. Failures to start are known at once and come back as an already
 * rejected promise. The shared launcher sits in a slot guarded by one mutex.
 */
#include "Halvik/Platform/ProcessLauncher.h"

#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Util/BaseError.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace Halvik {

namespace {

std::mutex& launcherMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Read and written only with launcherMutex held.
std::shared_ptr<ProcessLauncher>& launcherSlot()
{
    static std::shared_ptr<ProcessLauncher> launcher;
    return launcher;
}

// An exit code of 3 gives 3, and an end by signal 9 gives 128 + 9 = 137. Any other status gives
// -1.
int exitStatusOf(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

} // namespace

std::shared_ptr<ProcessLauncher> ProcessLauncher::shared()
{
    std::lock_guard<std::mutex> lock(launcherMutex());
    // Also true after setShared(nullptr), which is how the default comes back.
    if (!launcherSlot()) {
        launcherSlot() = std::make_shared<SpawnProcessLauncher>();
    }
    return launcherSlot();
}

void ProcessLauncher::setShared(std::shared_ptr<ProcessLauncher> launcher)
{
    std::lock_guard<std::mutex> lock(launcherMutex());
    launcherSlot() = std::move(launcher);
}

PromisePtr<int> SpawnProcessLauncher::launch(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) {
        return Promise<int>::makeRejected(std::make_exception_ptr(BaseError(std::string("No program to start"))));
    }
    // posix_spawnp takes non-const char pointers. argv points into these copies, so they must stay
    // unchanged until the call returns.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    // The null pointer marks the end of the argument list.
    argv.push_back(nullptr);
    pid_t child = 0;
    const int result = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (result != 0) {
        return Promise<int>::makeRejected(std::make_exception_ptr(
            BaseError("Could not start " + arguments[0] + ": " + std::string(std::strerror(result)))));
    }
    auto promise = Promise<int>::make();
    // Captured by value, because this function returns before the task ends.
    WorkQueues::Background()->perform([child, promise] {
        int status = 0;
        pid_t reaped = 0;
        // A signal may interrupt the wait without the child having ended, so it is repeated.
        while ((reaped = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        if (reaped < 0) {
            promise->reject(std::make_exception_ptr(BaseError(std::string("Lost the started program"))));
            return;
        }
        promise->resolve(exitStatusOf(status));
    });
    return promise;
}

} // namespace Halvik
