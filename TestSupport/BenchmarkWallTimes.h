#pragma once
// A console reporter that also keeps each benchmark's wall time per
// iteration (of its last run), for the summary a benchmark program prints
// at its end. Header-only: only benchmark programs include it.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace VelmorTest {

class WallTimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                seconds[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration by benchmark function name.
    std::map<std::string, double> seconds;
};

} // namespace VelmorTest
