#pragma once
// The machine's load averages (1, 5 and 15 minutes) as uptime shows them,
// with the core count, for the figures a benchmark prints. Header-only.

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace VelmorTest {

inline std::string machineLoadAverages()
{
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char text[96];
    std::snprintf(text, sizeof text, "load average %.2f, %.2f, %.2f on %u cores", one, five, fifteen,
                  std::thread::hardware_concurrency());
    return text;
}

} // namespace VelmorTest
