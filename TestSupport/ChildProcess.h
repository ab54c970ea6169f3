#pragma once
// Runs a helper program to its end, for the tests that start a process of
// their own (a crash test's child, say) and read what it prints.

#include <functional>
#include <string>
#include <vector>

namespace VelmorTest {

struct ChildProcessRun {
    int exitCode = -1; // -1: it did not start, or did not exit by itself
    std::vector<std::string> lines; // its standard output, line by line
};

// Runs the program with the arguments (the first is the program's path) in
// this process's environment, where each "NAME=value" of `environment`
// replaces or adds NAME. Standard output is read line by line (`onLine`, when
// given, sees each line as it arrives); standard error is dropped.
ChildProcessRun runChildProcess(const std::vector<std::string>& arguments,
                                const std::vector<std::string>& environment,
                                const std::function<void(const std::string&)>& onLine = {});

} // namespace VelmorTest
