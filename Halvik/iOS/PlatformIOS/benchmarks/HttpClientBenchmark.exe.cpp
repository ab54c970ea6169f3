// Throughput of the utility library's HTTP client against bare libcurl on
// the same loopback HTTPS server: a download to a DownloadPath beside a bare
// easy transfer of the same URL into a file, and a buffered download beside
// a bare transfer into a vector. Prints MB/s, both ratios and how much the
// process's peak memory grew over the client's download to a file.
//
//   halvik_http_benchmark [--download-mib=256] [--buffered-mib=64] [benchmark flags]

#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Platform/Http/HttpResponse.h"
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"
#include "Halvik/iOS/PlatformIOS/HttpIOS.h"
#include "Halvik/iOS/PlatformIOS/JsonIOS.h"
#include "Halvik/iOS/PlatformIOS/UserFolders.h"
#include "TestSupport/BenchmarkReporter.h"
#include "TestSupport/BenchmarkScratch.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/ProcessMemory.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;

// Both sizes are in bytes, while the flags are given in MiB and shifted by 20: 256 becomes
// 268435456. They have to be final before main() registers the replies, which copy them.
std::uint64_t downloadSize = 256ull << 20;
std::uint64_t bufferedSize = 64ull << 20;
fs::path scratch;
fs::path targets; // on the file system of the client's temporary folder
std::unique_ptr<VelmorTest::LoopbackServer> server;
std::shared_ptr<Halvik::FilesystemIOS> filesystem;
std::shared_ptr<Halvik::HttpIOS> client;

// Runs one request to its settlement; the response, or null on failure.
Halvik::HttpResponsePtr runRequest(const Halvik::HttpRequestPtr& request)
{
    // Settled inline on the client's thread, no queue hop in the figure.
    request->setQueue(Halvik::WorkQueues::CurrentThread());
    // Shared because both callbacks need it and a std::promise can't be copied. It takes one
    // value: a second set_value would throw, and if neither callback ran, get() below would block
    // for good.
    auto settled = std::make_shared<std::promise<Halvik::HttpResponsePtr>>();
    auto promise = request->start();
    promise->then([settled](const Halvik::HttpResponsePtr& response) { settled->set_value(response); });
    promise->failed([settled](const Halvik::ErrorValue&) { settled->set_value(nullptr); });
    return settled->get_future().get();
}

// Returns a handle the caller must release with curl_easy_cleanup. The server has to be running
// already, since its anchor file is what lets libcurl verify the loopback certificate.
CURL* bareHandle(const std::string& url)
{
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // curl_easy_setopt is variadic and reads a long for this option, so the enumeration value is
    // cast rather than passed at its own width.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CAINFO, server->anchorFile().c_str());
    return easy;
}

// fwrite counts whole items, so its result is multiplied back into bytes, which is what libcurl
// expects. If the disk fills and 10000 of 16384 bytes are written, the smaller result makes
// libcurl end the transfer with an error.
std::size_t toFile(char* data, std::size_t size, std::size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

// Nothing reserves space in the vector, so its regrowth and copying are part of the measured time.
std::size_t toVector(char* data, std::size_t size, std::size_t count, void* vector)
{
    auto* bytes = static_cast<std::vector<char>*>(vector);
    bytes->insert(bytes->end(), data, data + size * count);
    return size * count;
}

void BM_ClientDownloadToFile(benchmark::State& state)
{
    const fs::path target = targets / "client.bin";
    for (auto _ : state) {
        // Each pass starts without a file at the target. Removing a path that doesn't exist is no
        // error, so the first pass needs no special case.
        fs::remove(target);
        auto request = client->makeRequest(Halvik::HttpMethod::GET, server->url("/download"));
        request->setDownloadPath(std::make_shared<Halvik::FilePath>(target.string(), filesystem));
        if (!runRequest(request))
            state.SkipWithError("client download failed");
    }
    fs::remove(target);
    // Turns passes into bytes for the rate: 3 passes at the default size count as 805306368 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * downloadSize));
}

void BM_BareDownloadToFile(benchmark::State& state)
{
    const fs::path target = targets / "bare.bin";
    for (auto _ : state) {
        // Opening with "wb" truncates the file of the pass before, so this loop needs no remove of
        // its own.
        std::FILE* file = std::fopen(target.c_str(), "wb");
        CURL* easy = bareHandle(server->url("/download"));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, toFile);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
        // The file is tested first, so that with a failed fopen the transfer never starts and
        // toFile never sees a null pointer.
        if (!file || curl_easy_perform(easy) != CURLE_OK)
            state.SkipWithError("bare download failed");
        curl_easy_cleanup(easy);
        // Closing flushes what stdio still buffers, and it happens inside the loop, so that last
        // write is timed too. The handle that could write to the file is gone by then.
        if (file)
            std::fclose(file);
    }
    fs::remove(target);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * downloadSize));
}

void BM_ClientBufferedDownload(benchmark::State& state)
{
    for (auto _ : state) {
        auto request = client->makeRequest(Halvik::HttpMethod::GET, server->url("/buffered"));
        auto response = runRequest(request);
        // Compares the body's length as well, so a short body isn't credited with the full size in
        // the rate.
        if (!response || !response->Content() || response->Content()->count() != static_cast<std::int64_t>(bufferedSize))
            state.SkipWithError("client buffered download failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bufferedSize));
}

void BM_BareDownloadToVector(benchmark::State& state)
{
    for (auto _ : state) {
        // A new vector for each pass, so growing from empty is measured every time.
        std::vector<char> body;
        CURL* easy = bareHandle(server->url("/buffered"));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, toVector);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(easy) != CURLE_OK || body.size() != bufferedSize)
            state.SkipWithError("bare buffered download failed");
        curl_easy_cleanup(easy);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bufferedSize));
}

// The client's download to a file runs first, so the peak memory after it is its own.
BENCHMARK(BM_ClientDownloadToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall-clock time, here and for the others: the client's benchmarks block in runRequest() while
// another thread works, so the calling thread's CPU time would say little.
BENCHMARK(BM_BareDownloadToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClientBufferedDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareDownloadToVector)->Unit(benchmark::kMillisecond)->UseRealTime();

class SummaryReporter : public VelmorTest::ThroughputReporter {
public:
    // In KiB, and 0 until reported() sees that benchmark's name. A process's peak never falls
    // again, so it has to be read before the buffered benchmarks raise it.
    long peakAfterClientDownload = 0;

protected:
    void reported(const std::string& name) override
    {
        if (name == "BM_ClientDownloadToFile")
            peakAfterClientDownload = VelmorTest::peakResidentKiB();
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Handled before benchmark::Initialize reads the command line, which has no knowledge of these
    // two flags.
    VelmorTest::takeOwnFlags(argc, argv,
        {{"--download-mib=", [](const std::string& v) { downloadSize = std::stoull(v) << 20; }},
         {"--buffered-mib=", [](const std::string& v) { bufferedSize = std::stoull(v) << 20; }}});
    scratch = VelmorTest::makeBenchmarkScratch();
    if (scratch.empty()) {
        return 1;
    }
    // The client's temporary folder inside the scratch folder, so its move
    // into place is a rename, as the bare transfer's file is written in place.
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
    // Has to follow the environment changes above, since they decide where this folder lies. The
    // bare download writes here too, so both targets share one file system.
    targets = Halvik::UserFolders::temporaryDirectory();

    server = std::make_unique<VelmorTest::LoopbackServer>(scratch, VelmorTest::LoopbackServer::Options{std::chrono::seconds(3600), false});
    VelmorTest::Reply download;
    download.generatedSize = downloadSize;
    server->reply("GET", "/download", download);
    VelmorTest::Reply buffered;
    buffered.generatedSize = bufferedSize;
    server->reply("GET", "/buffered", buffered);
    // Set before the client is created and cleared only after it is released. The bare handles
    // name the same anchor file.
    Halvik::HttpIOS::setTestAnchorFile(server->anchorFile());
    filesystem = std::make_shared<Halvik::FilesystemIOS>();
    client = std::make_shared<Halvik::HttpIOS>(std::make_shared<Halvik::JsonIOS>(filesystem));
    curl_global_init(CURL_GLOBAL_DEFAULT);

    benchmark::Initialize(&argc, argv);
    // Read once the server and the client exist, so that their setup isn't counted as growth of
    // the download.
    const long before = VelmorTest::peakResidentKiB();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto at = [&reporter](const char* name) { return reporter.rate(name); };
    const auto ratio = VelmorTest::ThroughputReporter::ratio;
    std::printf("\nDownload of %llu MiB to a file: client %9.1f MB/s   bare libcurl %9.1f MB/s   ratio %5.2f (target >= 0.8)\n",
                static_cast<unsigned long long>(downloadSize >> 20), at("BM_ClientDownloadToFile"),
                at("BM_BareDownloadToFile"), ratio(at("BM_ClientDownloadToFile"), at("BM_BareDownloadToFile")));
    std::printf("Buffered download of %llu MiB: client %9.1f MB/s   bare libcurl into a vector %9.1f MB/s   "
                "ratio %5.2f (target >= 0.6)\n",
                static_cast<unsigned long long>(bufferedSize >> 20), at("BM_ClientBufferedDownload"),
                at("BM_BareDownloadToVector"), ratio(at("BM_ClientBufferedDownload"), at("BM_BareDownloadToVector")));
    std::printf("Peak resident memory grew by %ld KiB over the client's download to a file (target < 16384 KiB)\n",
                reporter.peakAfterClientDownload - before);
    VelmorTest::printMachineLoad();

    // The client goes first, while the server it talks to is still there, and the scratch folder
    // goes last because the server was built on it.
    client.reset();
    Halvik::HttpIOS::setTestAnchorFile({});
    server.reset();
    // With an error code remove_all doesn't throw, so a leftover file can't turn a finished run
    // into a failed one.
    boost::system::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
