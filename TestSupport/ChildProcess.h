#pragma once
// Runs a helper program of a test to its end: the arguments (the first is
// the program's path), the test's environment with the given "NAME=value"
// entries in place of its own, standard output gathered on a pipe, standard
// error dropped. The child is waited for by its own process id.

#include <string>
#include <vector>

namespace VelmorTest {

struct ChildRun {
    int exitCode = -1; // -1: not started, or not ended by exit
    std::vector<std::string> lines; // standard output, one entry per line
};

ChildRun runChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);

} // namespace VelmorTest
