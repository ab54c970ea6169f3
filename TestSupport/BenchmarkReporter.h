#pragma once
// The console reporter of Google Benchmark that also keeps each benchmark's
// throughput (MB/s, from SetBytesProcessed) for a summary printed after the
// runs. Header-only: only benchmark programs include it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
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

// The console reporter that also keeps each benchmark's real time per
// iteration, for ratios printed after the runs; with repetitions the median
// of them counts.
class TimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                nanoseconds[name] = run.GetAdjustedRealTime() * nanosecondsPer(run.time_unit);
                medians.insert(name);
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !medians.count(name)) {
                nanoseconds[name] = run.real_accumulated_time * 1e9 / run.iterations;
            }
        }
    }

    // Time of a over time of b, 0 when either did not run.
    double ratio(const std::string& a, const std::string& b) const
    {
        const auto x = nanoseconds.find(a);
        const auto y = nanoseconds.find(b);
        return x == nanoseconds.end() || y == nanoseconds.end() || y->second <= 0 ? 0.0 : x->second / y->second;
    }

    std::map<std::string, double> nanoseconds;

private:
    static double nanosecondsPer(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1.0;
        }
    }

    std::set<std::string> medians;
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
