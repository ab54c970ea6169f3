// The cost of the generated wrappers over the binding table: a member called
// through its wrapper beside its slot called directly, and reading a vector
// of texts by iteration and by toArray() beside a loop over the size and at
// slots that converts each text as the wrappers do. Prints the ratios
// (wrapper / slot).

#include "Pontrel/generated/Wrappers/Fixtures.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/generated/Wrappers/Slots.h"
#include "Pontrel/helpers/Strings.h"

#include "TestSupport/BenchmarkReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Shared by the filling loop and the printed summary, so the text always states the number
// measured.
constexpr int elementCount = 10000;

// Fills the vector with different texts from "element 0" to "element 9999". The callers do this
// before their timed loops, so the filling is not measured.
std::shared_ptr<Pontrel::Vector_string> texts()
{
    auto strings = Pontrel::Vector_string::make();
    for (int i = 0; i < elementCount; ++i) {
        strings->push_back("element " + std::to_string(i));
    }
    return strings;
}

void BM_EchoIntThroughWrapper(benchmark::State& state)
{
    const auto fixtures = Pontrel::TestFixtures::make();
    // Dereferenced once ahead of the loop, which leaves the cost of the shared pointer out of the
    // measurement.
    const Pontrel::TestFixtures& wrapper = *fixtures;
    std::int32_t value = 0;
    for (auto _ : state) {
        // The argument changes at every step and the result is marked as used, so the compiler
        // cannot fold or drop the calls.
        benchmark::DoNotOptimize(wrapper.echoInt(++value));
    }
}

void BM_EchoIntThroughSlot(benchmark::State& state)
{
    const auto fixtures = Pontrel::TestFixtures::make();
    // Borrowed from fixtures, which has to stay alive until the loop ends.
    Pontrel::Handle handle = fixtures->ptr;
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Pontrel::slots().TestFixtures_echoInt(handle, ++value));
    }
}

void BM_VectorStringIteration(benchmark::State& state)
{
    const auto strings = texts();
    for (auto _ : state) {
        // Each step reads the size again and makes a fresh string: 10000 elements cost 10001 size
        // reads and 10000 reads of an element.
        for (const std::string& text : *strings) {
            benchmark::DoNotOptimize(text.data());
        }
    }
}

void BM_VectorStringToArray(benchmark::State& state)
{
    const auto strings = texts();
    for (auto _ : state) {
        // The vector is built and destroyed inside the timed loop, as in the slot version it is
        // compared with.
        std::vector<std::string> all = strings->toArray();
        benchmark::DoNotOptimize(all.data());
    }
}

// The baseline for both ways of reading: one size read, storage reserved up front, and each C
// string converted and freed. Leaving out any of this work would make the wrappers look slower
// than they are.
void BM_VectorStringThroughSlots(benchmark::State& state)
{
    const auto strings = texts();
    Pontrel::Handle handle = strings->ptr;
    for (auto _ : state) {
        std::vector<std::string> all;
        const int count = Pontrel::slots().Vector_string_size(handle);
        all.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            all.push_back(Pontrel::fromCStrAndFree(Pontrel::slots().Vector_string_at(handle, i)));
        }
        benchmark::DoNotOptimize(all.data());
    }
}

// The names registered here are the keys that main passes to the reporter, so renaming a function
// means changing the strings there too.
BENCHMARK(BM_EchoIntThroughWrapper);
BENCHMARK(BM_EchoIntThroughSlot);
BENCHMARK(BM_VectorStringIteration)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorStringToArray)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorStringThroughSlots)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Collects the times during the run, so the ratios can be asked for only after the benchmarks
    // have finished.
    VelmorTest::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    VelmorTest::printMachineLoad();
    // A wrapper call of 6 ns beside a slot call of 5 ns prints 1.20. The targets are printed for
    // the reader; the exit code is 0 whatever the ratios are.
    std::printf("\nTestFixtures::echoInt beside its slot called directly: ratio %5.2f (target <= 1.20)\n",
                reporter.ratio("BM_EchoIntThroughWrapper", "BM_EchoIntThroughSlot"));
    std::printf("Vector_string of %d texts, iteration beside the size and at slots: ratio %5.2f (target <= 1.30)\n",
                elementCount, reporter.ratio("BM_VectorStringIteration", "BM_VectorStringThroughSlots"));
    std::printf("Vector_string of %d texts, toArray() beside the size and at slots: ratio %5.2f (target <= 1.30)\n",
                elementCount, reporter.ratio("BM_VectorStringToArray", "BM_VectorStringThroughSlots"));
    return 0;
}
