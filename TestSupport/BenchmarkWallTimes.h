#pragma once
// A console reporter that also keeps each benchmark's wall time per
// iteration, one figure per repetition (--benchmark_repetitions=N, best
// with --benchmark_enable_random_interleaving=true), for the summary a
// benchmark program prints at its end. Header-only: only benchmark
// programs include it.

#include <benchmark/benchmark.h>

#include <algorithm>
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
                seconds_[run.run_name.function_name].push_back(run.real_accumulated_time
                                                               / static_cast<double>(run.iterations));
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median of the benchmark's seconds per iteration; 0 without a run.
    double medianSeconds(const std::string& name) const
    {
        const auto found = seconds_.find(name);
        if (found == seconds_.end() || found->second.empty()) {
            return 0;
        }
        std::vector<double> values = found->second;
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> seconds_;
};

} // namespace VelmorTest
