// The cost of crossing the C interface: a wrapped member beside the same
// member called as a wrapper must (copy the shared pointer, call), and
// reading a sequence of strings through Vector_string_at beside
// std::vector::at plus strdup. Prints the two ratios (interface / direct).

#include "Pontrel/generated/KeldarFFI/KeldarFFI.h"

#include "Keldar/Util/TestFixtures.h"

#include "TestSupport/BenchmarkReporter.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int elementCount = 10000;

void BM_EchoIntThroughInterface(benchmark::State& state)
{
    KeldarFFI::TestFixturesPtr* fixtures = KeldarFFI::TestFixtures_make();
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KeldarFFI::TestFixtures_echoInt(fixtures, ++value));
    }
    KeldarFFI::TestFixtures_delete(fixtures);
}

void BM_EchoIntDirect(benchmark::State& state)
{
    const auto fixtures = boost::make_shared<TestFixtures>();
    int value = 0;
    for (auto _ : state) {
        boost::shared_ptr<TestFixtures> held = fixtures;
        benchmark::DoNotOptimize(held);
        benchmark::DoNotOptimize(held->echoInt(++value));
    }
}

void BM_VectorStringAtThroughInterface(benchmark::State& state)
{
    KeldarFFI::Vector_string* strings = KeldarFFI::Vector_string_make();
    for (int i = 0; i < elementCount; ++i) {
        KeldarFFI::Vector_string_push_back(strings, ("element " + std::to_string(i)).c_str());
    }
    for (auto _ : state) {
        for (int i = 0; i < elementCount; ++i) {
            const char* text = KeldarFFI::Vector_string_at(strings, i);
            benchmark::DoNotOptimize(text);
            std::free(const_cast<char*>(text));
        }
    }
    KeldarFFI::Vector_string_delete(strings);
}

void BM_VectorStringAtDirect(benchmark::State& state)
{
    std::vector<std::string> strings;
    for (int i = 0; i < elementCount; ++i) {
        strings.push_back("element " + std::to_string(i));
    }
    for (auto _ : state) {
        for (int i = 0; i < elementCount; ++i) {
            char* text = ::strdup(strings.at(static_cast<std::size_t>(i)).c_str());
            benchmark::DoNotOptimize(text);
            std::free(text);
        }
    }
}

BENCHMARK(BM_EchoIntThroughInterface);
BENCHMARK(BM_EchoIntDirect);
BENCHMARK(BM_VectorStringAtThroughInterface)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorStringAtDirect)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    VelmorTest::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nTestFixtures_echoInt beside a copied shared pointer and the call: ratio %5.2f (target <= 1.50)\n",
                reporter.ratio("BM_EchoIntThroughInterface", "BM_EchoIntDirect"));
    std::printf("Vector_string_at over %d elements beside std::vector::at and strdup: ratio %5.2f (target <= 1.50)\n",
                elementCount, reporter.ratio("BM_VectorStringAtThroughInterface", "BM_VectorStringAtDirect"));
    return 0;
}
