#pragma once
// The process's own memory figures, read from /proc/self/status (Linux), for
// the benchmarks and the fuzz runner. Each call reads the file anew; any
// thread may call.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace VelmorTest {

// A KiB field of /proc/self/status, named without its colon ("VmHWM",
// "VmRSS", "RssAnon"); 0 when the file or the field is missing.
inline long processStatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.size() > length && line.compare(0, length, field) == 0 && line[length] == ':') {
            return std::atol(line.c_str() + length + 1);
        }
    }
    return 0;
}

inline long residentKiB()
{
    return processStatusKiB("VmRSS");
}

// The peak resident size (VmHWM) since the process began or since the last
// resetPeakResident().
inline long peakResidentKiB()
{
    return processStatusKiB("VmHWM");
}

// Sets the kernel's peak resident size back to the current one, so a later
// peak is the peak of what follows.
inline void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace VelmorTest
