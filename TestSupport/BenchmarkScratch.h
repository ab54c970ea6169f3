#pragma once
// What every benchmark program needs: its scratch folder (a new private folder below
// $TMPDIR or /tmp, with the configuration tree ($XDG_DATA_HOME) moved
// into it so that nothing touches the user's own) and its own flags. Header-only: only
// benchmark programs include it.

#include <boost/filesystem/path.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace VelmorTest {

// The folder given (from a --dir flag), or a new one when none is given;
// an empty path when it cannot be made (with the reason on standard error).
inline boost::filesystem::path makeBenchmarkScratch(const boost::filesystem::path& given = {})
{
    if (!given.empty()) {
        ::setenv("XDG_DATA_HOME", (given / "config").c_str(), 1);
        return given;
    }
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmorbench-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return {};
    }
    const boost::filesystem::path scratch(pattern);
    ::setenv("XDG_DATA_HOME", (scratch / "config").c_str(), 1);
    return scratch;
}

} // namespace VelmorTest

#include <functional>
#include <utility>
#include <vector>

namespace VelmorTest {

// Takes a benchmark program's own "--name=value" flags out of the argument
// list (the rest is left for Google Benchmark), calling each flag's setter
// with its value.
using BenchmarkFlag = std::pair<std::string, std::function<void(const std::string&)>>;

inline void takeOwnFlags(int& argc, char** argv, const std::vector<BenchmarkFlag>& flags)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        bool taken = false;
        for (const auto& [prefix, set] : flags) {
            if (arg.rfind(prefix, 0) == 0) {
                set(arg.substr(prefix.size()));
                taken = true;
                break;
            }
        }
        if (!taken)
            argv[kept++] = argv[i];
    }
    argc = kept;
}

} // namespace VelmorTest
