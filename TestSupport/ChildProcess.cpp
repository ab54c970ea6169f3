#include "TestSupport/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace VelmorTest {

namespace {

// This process's environment with the options' changes.
std::vector<std::string> childEnvironment(const std::vector<std::string>& changes)
{
    std::vector<std::string> variables;
    for (const std::string& change : changes) {
        if (change.find('=') != std::string::npos) {
            variables.push_back(change);
        }
    }
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        const std::string name = text.substr(0, text.find('='));
        bool changed = false;
        for (const std::string& change : changes) {
            changed = changed || change == name || change.rfind(name + "=", 0) == 0;
        }
        if (!changed) {
            variables.push_back(text);
        }
    }
    return variables;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcessRun runChildProcess(const std::vector<std::string>& arguments, const ChildProcessOptions& options)
{
    std::vector<std::string> variables = childEnvironment(options.environment);
    std::vector<char*> envp = pointersTo(variables);
    std::vector<std::string> argumentCopies = arguments;
    std::vector<char*> argv = pointersTo(argumentCopies);

    ChildProcessRun run;
    int pipeEnds[2];
    if (argv.size() < 2 || ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (options.errorFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return run;
    }
    const auto end = [&] {
        if (!run.killed) {
            ::kill(pid, SIGKILL);
            run.killed = true;
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + options.timeLimit;
    std::string pending;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            end();
            break;
        }
        pollfd poller{pipeEnds[0], POLLIN, 0};
        const int ready = ::poll(&poller, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t at; (at = pending.find('\n')) != std::string::npos;) {
            run.lines.push_back(pending.substr(0, at));
            pending.erase(0, at + 1);
            if (options.onLine && options.onLine(run.lines.back())) {
                end();
                break;
            }
        }
        if (run.killed) {
            break;
        }
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ChildProcessRun runChildProcess(const std::vector<std::string>& arguments,
                                const std::vector<std::string>& environment,
                                const std::function<void(const std::string&)>& onLine)
{
    ChildProcessOptions options;
    options.environment = environment;
    if (onLine) {
        options.onLine = [onLine](const std::string& line) {
            onLine(line);
            return false;
        };
    }
    return runChildProcess(arguments, options);
}

} // namespace VelmorTest
