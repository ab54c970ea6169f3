#pragma once
// Runs a helper program to its end, for the tests that start a process of
// their own (a crash test's child, say) and read what it prints.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace VelmorTest {

struct ChildProcessRun {
    int exitCode = -1; // -1: it did not start, or did not exit by itself
    bool killed = false; // ended by onLine's answer or by the time limit
    std::vector<std::string> lines; // its standard output, line by line
};

struct ChildProcessOptions {
    // Each "NAME=value" replaces or adds NAME in this process's environment;
    // a "NAME" without "=" leaves NAME out.
    std::vector<std::string> environment;
    // The file standard error goes to; dropped when empty.
    std::string errorFile;
    // Sees each line of standard output as it arrives; true ends the child
    // at once (SIGKILL, by its process id).
    std::function<bool(const std::string&)> onLine;
    // A child still running after this long is ended the same way.
    std::chrono::seconds timeLimit{120};
};

// Runs the program with the arguments (the first is the program's path).
ChildProcessRun runChildProcess(const std::vector<std::string>& arguments, const ChildProcessOptions& options);

// The same with standard error dropped; `onLine`, when given, only watches.
ChildProcessRun runChildProcess(const std::vector<std::string>& arguments,
                                const std::vector<std::string>& environment,
                                const std::function<void(const std::string&)>& onLine = {});

} // namespace VelmorTest
