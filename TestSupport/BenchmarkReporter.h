#pragma once
// The console reporter of Google Benchmark that also keeps each benchmark's
// throughput (MB/s, from SetBytesProcessed) for a summary printed after the
// runs. Header-only: only benchmark programs include it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace VelmorTest {

class ThroughputReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end() && run.run_type == Run::RT_Iteration)
                megabytesPerSecond[run.run_name.function_name] = rate->second.value / 1e6;
            reported(run.run_name.function_name);
        }
    }

    // MB/s of the benchmark, 0 when it did not run.
    double rate(const std::string& name) const
    {
        const auto it = megabytesPerSecond.find(name);
        return it == megabytesPerSecond.end() ? 0.0 : it->second;
    }

    static double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

    std::map<std::string, double> megabytesPerSecond;

protected:
    // Called after each run is reported.
    virtual void reported(const std::string& name) {}
};

// Prints the machine's load averages (from /proc/loadavg), for reading the
// figures above them.
inline void printMachineLoad()
{
    if (std::FILE* load = std::fopen("/proc/loadavg", "r")) {
        char text[128] = {};
        if (std::fgets(text, sizeof text, load))
            std::printf("Machine load (1, 5, 15 min): %s", text);
        std::fclose(load);
    }
}

} // namespace VelmorTest
