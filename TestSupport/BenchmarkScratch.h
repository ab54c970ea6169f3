#pragma once
// The scratch folder of a benchmark program: a new private folder below
// $TMPDIR (or /tmp), with the configuration tree ($XDG_DATA_HOME) moved
// into it so that nothing touches the user's own. Header-only: only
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
