// Throughput of a download through Request::handleIncomingData into an
// encrypted response file (saveTo, key type 0) with the running digest,
// against the same bytes written through LocalStorage::openWrite with that
// key type; and of a multipart file part streamed into an encrypted body,
// against an encrypted LocalStorage copy of the same file. Prints MB/s, the
// ratios and the resident memory growth of the download.
//
//   keldar_request_benchmark [--size-mib=256] [--part-mib=64] [--dir=<scratch>] [benchmark flags]

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Server/Protocol/MultipartFormatter.h"
#include "Keldar/Server/tests/TestRequest.h"
#include "Keldar/tests/TestKeySettings.h"
#include "TestSupport/BenchmarkScratch.h"
#include "TestSupport/BenchmarkReporter.h"
#include "TestSupport/ProcessMemory.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;
constexpr auto kKeyType = Zyr::Crypto::KeyType::Default;

std::size_t downloadSize = 256u << 20;
std::size_t partSize = 64u << 20;
fs::path scratch;
// Each loop below writes whole chunks, and sizes given in MiB divide evenly: 256 MiB takes 16384
// calls.
constexpr std::size_t CHUNK = 16u << 10;
const std::string chunk = [] {
    std::string bytes(CHUNK, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 131 + 7);
    return bytes;
}();

// Written at the end of each BM_RequestDownload run and read by printSummary, so the last run's
// figure is the one printed.
long residentGrowthKib = 0;

void BM_RequestDownload(benchmark::State& state)
{
    const fs::path target = scratch / "download";
    // The peak is reset and the baseline read before the loop, so the growth covers every
    // iteration, including the creation of the requests.
    VelmorTest::resetPeakResident();
    const long before = VelmorTest::residentKiB();
    for (auto _ : state) {
        auto request = boost::make_shared<VelmorTest::TestRequest>();
        // The target and key type are set before the headers arrive, and the status is read only
        // after the close, when the outcome of the download is known.
        request->saveTo(target, kKeyType);
        request->handleResponseHeaders(200, {});
        for (std::size_t done = 0; done < downloadSize; done += CHUNK)
            request->handleIncomingData(chunk.data(), chunk.size());
        request->handleCloseSuccess();
        if (request->getStatus() != Request::goodClosed)
            state.SkipWithError("the download failed");
    }
    residentGrowthKib = VelmorTest::peakResidentKiB() - before;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * downloadSize));
}

// Baseline for BM_RequestDownload: the same chunk, count and key type, without a request around
// them, so the gap between the two is the cost of the request.
void BM_GatewayWrite(benchmark::State& state)
{
    const fs::path target = scratch / "gateway";
    for (auto _ : state) {
        LocalStorage().openWrite(kKeyType, target, [](OutputStreamPtr stream) {
            for (std::size_t done = 0; done < downloadSize; done += CHUNK)
                stream->get().write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        });
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * downloadSize));
}

// Creates the encrypted source on the first call and reuses it afterwards, so both part benchmarks
// read the same bytes. They call it ahead of their timed loops, which keeps its creation out of
// the figures. partSize has to be final by then.
fs::path partSource()
{
    const fs::path source = scratch / "part-source";
    if (!fs::exists(source)) {
        LocalStorage().openWrite(kKeyType, source, [](OutputStreamPtr stream) {
            for (std::size_t done = 0; done < partSize; done += CHUNK)
                stream->get().write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        });
    }
    return source;
}

void BM_MultipartFilePart(benchmark::State& state)
{
    const fs::path source = partSource();
    const fs::path body = scratch / "body";
    for (auto _ : state) {
        // A new formatter and a truncated body for each iteration keep the output from growing
        // between runs. The formatter is destroyed inside the loop, so whatever its end costs is
        // timed too.
        MultipartFormatter formatter(LocalStorage().openWrite(body, kKeyType, body, LocalStorage::Truncate));
        formatter.addPart("file-data", LocalStorage().openRead(source, kKeyType));
        formatter.appendLastBoundary();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * partSize));
}

// Baseline for BM_MultipartFilePart: the same encrypted source is read and written encrypted
// again, but without part headers and boundaries.
void BM_GatewayCopy(benchmark::State& state)
{
    const fs::path source = partSource();
    const fs::path copy = scratch / "copy";
    for (auto _ : state) {
        const LocalStorage storage;
        storage.copyData(storage.openRead(source, kKeyType), storage.openWrite(copy, kKeyType, copy, LocalStorage::Truncate));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * partSize));
}

// printSummary looks the results up by these four function names as strings, so a rename has to be
// made in both places.
BENCHMARK(BM_RequestDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GatewayWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultipartFilePart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GatewayCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void printSummary(const VelmorTest::ThroughputReporter& reporter)
{
    // The measured path goes first and its baseline second: 300 MB/s against 500 MB/s gives 0.60,
    // just on the download target.
    const auto ratio = &VelmorTest::ThroughputReporter::ratio;
    std::printf("\nDownload of %zu MiB in %zu KiB chunks, saveTo with key type 0 and the digest\n", downloadSize >> 20,
                CHUNK >> 10);
    std::printf("  request %9.1f MB/s   gateway write %9.1f MB/s   ratio %5.2f (target >= 0.60)\n",
                reporter.rate("BM_RequestDownload"), reporter.rate("BM_GatewayWrite"),
                ratio(reporter.rate("BM_RequestDownload"), reporter.rate("BM_GatewayWrite")));
    std::printf("  resident memory growth during the downloads: %.1f MiB (target < 8)\n", residentGrowthKib / 1024.0);
    std::printf("File part of %zu MiB into an encrypted multipart body\n", partSize >> 20);
    std::printf("  multipart %9.1f MB/s   gateway copy %9.1f MB/s   ratio %5.2f (target >= 0.50)\n",
                reporter.rate("BM_MultipartFilePart"), reporter.rate("BM_GatewayCopy"),
                ratio(reporter.rate("BM_MultipartFilePart"), reporter.rate("BM_GatewayCopy")));
}

void parseOwnFlags(int& argc, char** argv)
{
    // argc goes in by reference so that main passes the reduced count on to benchmark::Initialize.
    // A value of 16 for --part-mib becomes 16 << 20, or 16777216 bytes.
    VelmorTest::takeOwnFlags(argc, argv,
        {{"--size-mib=", [](const std::string& v) { downloadSize = std::stoul(v) << 20; }},
         {"--part-mib=", [](const std::string& v) { partSize = std::stoul(v) << 20; }},
         {"--dir=", [](const std::string& v) { scratch = v; }}});
}

} // namespace

int main(int argc, char** argv)
{
    parseOwnFlags(argc, argv);
    // Has to be read before the next statement overwrites scratch; afterwards a folder given by
    // the user could not be told from one made here, and the clean-up would delete it.
    const bool ownScratch = scratch.empty();
    scratch = VelmorTest::makeBenchmarkScratch(scratch);
    if (scratch.empty()) {
        return 1;
    }
    // Comes before the runs, which encrypt and decrypt with kKeyType.
    VelmorTest::useTestKeySettings(scratch);

    benchmark::Initialize(&argc, argv);
    VelmorTest::ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSummary(reporter);

    boost::system::error_code ec;
    // With an error code, a failed removal neither throws nor changes the exit status.
    if (ownScratch)
        fs::remove_all(scratch, ec);
    return 0;
}
