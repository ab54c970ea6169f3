// Throughput of the HTTP transport against bare libcurl on the same loopback
// HTTPS server: a download through RequestIOS2 into the core (digest only)
// beside a bare transfer with a discarding write callback, and a POST from
// an encrypted post-data file beside a bare POST from memory. Prints MB/s,
// the ratios and how much the process's peak memory grew. Then many small
// GETs through the session's request queue (four in flight), each on a new
// connection (the pool emptied after every reply, so each pays its TCP and
// TLS handshake and its trust decision) against connections reused; prints
// exchanges per second and their ratio.
//
//   platformosx_benchmark [--download-mib=256] [--upload-mib=64] [--small-exchanges=2000]
//                         [benchmark flags]

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/Server/Request.h"
#include "Keldar/Server/RequestPriority.h"
#include "Keldar/tests/TestApplication.h"
#include "Keldar/tests/TestKeySettings.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoopbackTrustServer.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/BenchmarkScratch.h"
#include "TestSupport/BenchmarkReporter.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/ProcessMemory.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <curl/curl.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

namespace fs = boost::filesystem;

// Sizes are in bytes, though the flags give MiB: 256 << 20 is 268435456. They are fixed before the
// routes are made and the benchmarks run.
std::uint64_t downloadSize = 256ull << 20;
std::uint64_t uploadSize = 64ull << 20;
int smallExchanges = 2000;
fs::path scratch;
std::unique_ptr<VelmorTest::LoopbackServer> server;
// The session the requests belong to (the trust decision needs one).
boost::shared_ptr<VelmorTest::LoopbackTrustServer> session;

// Runs one request to its close.
bool runToClose(const RequestPtr& request)
{
    // Shared with the closed handler, which still has to unlock the mutex after the waiting thread
    // can see the flag. The flag itself may be a local, since the handler doesn't touch it after
    // setting it under the lock.
    auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    // A request that closes with neither signal leaves 0 here and counts as not successful.
    auto result = std::make_shared<int>(0); // 0 open, 1 success, 2 failure
    request->getSignals().success.connect([result](const RequestPtr&) { *result = 1; });
    request->getSignals().failure.connect([result](const RequestPtr&) { *result = 2; });
    bool closed = false;
    request->getSignals().closed.connect([state, &closed](const RequestPtr&) {
        std::lock_guard<std::mutex> lock(state->first);
        closed = true;
        state->second.notify_all();
    });
    // Started after the handlers are connected, or a quick close could be missed and the wait
    // below would not end.
    request->doStart();
    std::unique_lock<std::mutex> lock(state->first);
    // The predicate covers a close that came before the wait as well as spurious wakeups.
    state->second.wait(lock, [&closed] { return closed; });
    return *result == 1;
}

size_t discard(char*, size_t size, size_t count, void*)
{
    // libcurl takes any other count than the one it offered as a write error and ends the
    // transfer.
    return size * count;
}

// The caller owns the handle and must clean it up. Each call makes a new one with no connection to
// reuse, so every bare transfer pays for its own connection and TLS handshake.
CURL* bareHandle(const std::string& url)
{
    CURL* easy = curl_easy_init();
    // libcurl copies the URL string, so the caller may pass a temporary.
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // libcurl checks the server's certificate by default, and this file gives it the anchor to
    // check against.
    curl_easy_setopt(easy, CURLOPT_CAINFO, server->anchorFile().c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    return easy;
}

void BM_BareDownload(benchmark::State& state)
{
    for (auto _ : state) {
        CURL* easy = bareHandle(server->url("/device/download"));
        if (curl_easy_perform(easy) != CURLE_OK)
            state.SkipWithError("bare download failed");
        curl_easy_cleanup(easy);
    }
    // Total over all iterations: three downloads of 256 MiB make 805306368 bytes, which the
    // library divides by the measured time.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * downloadSize));
}

void BM_TransportDownload(benchmark::State& state)
{
    for (auto _ : state) {
        // No file and no processor: the core keeps only the body's digest.
        RequestPtr request = Request::create(session, "/device/download");
        if (!runToClose(request))
            state.SkipWithError("transport download failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * downloadSize));
}

void BM_BareUploadFromMemory(benchmark::State& state)
{
    // Built outside the timed loop, so making the pattern costs the measurement nothing.
    const std::string body = VelmorTest::LoopbackServer::patternBytes(0, uploadSize);
    for (auto _ : state) {
        CURL* easy = bareHandle(server->url("/device/upload"));
        // An empty Expect header stops libcurl from asking for a 100-continue on a large POST,
        // where waiting for the answer would distort the throughput.
        curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        // The size is given because the body is binary; without it libcurl would take the length
        // up to the first zero byte. The body is not copied, so it has to live until the transfer
        // ends.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        if (curl_easy_perform(easy) != CURLE_OK)
            state.SkipWithError("bare upload failed");
        curl_easy_cleanup(easy);
        // The handle refers to this list without owning it, so it is freed after the handle.
        curl_slist_free_all(headers);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * uploadSize));
}

void BM_TransportUploadFromEncryptedFile(benchmark::State& state)
{
    const fs::path bodyFile = scratch / "upload.bin";
    // The file is written before the loop, so encrypting it is not timed. The key type must match
    // the one given to the request below, or the body could not be read back.
    LocalStorage().openWrite(bodyFile, Zyr::Crypto::KeyType::Default, bodyFile, LocalStorage::Truncate,
                             [](OutputStreamPtr out) {
                                 // Writes one MiB at a time, so the whole body is never in memory
                                 // here: 64 MiB takes 64 pieces. The size is a whole number of
                                 // MiB, so the last piece ends exactly at uploadSize.
                                 for (std::uint64_t done = 0; done < uploadSize; done += 1u << 20) {
                                     const std::string piece = VelmorTest::LoopbackServer::patternBytes(done, 1u << 20);
                                     out->get().write(piece.data(), static_cast<std::streamsize>(piece.size()));
                                 }
                             });
    for (auto _ : state) {
        RequestPtr request = Request::create(session, "/device/upload");
        request->setScrambledPostDataFile(bodyFile, "application/octet-stream", false, Zyr::Crypto::KeyType::Default);
        if (!runToClose(request))
            state.SkipWithError("transport upload failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * uploadSize));
}

// Runs the small GETs through the request queue to their closes: how many
// succeeded. With fresh, every success empties the pool before the queue
// starts the next exchange, so no exchange finds a connection to reuse.
int runSmallExchanges(int count, bool fresh)
{
    struct Progress {
        std::mutex mutex;
        std::condition_variable changed;
        int closed = 0;
        int succeeded = 0;
    };
    // Each handler holds its own reference, so the state stays alive for a handler that is still
    // returning after the wait has ended.
    auto progress = std::make_shared<Progress>();
    for (int i = 0; i < count; ++i) {
        RequestPtr request = Request::create(session, "/device/small");
        request->getSignals().success.connect([progress, fresh](const RequestPtr&) {
            if (fresh)
                Request::resetConnections();
            // Taken after the pool is emptied, so the other exchanges' handlers are not held up by
            // that.
            std::lock_guard<std::mutex> lock(progress->mutex);
            ++progress->succeeded;
        });
        request->getSignals().closed.connect([progress](const RequestPtr&) {
            std::lock_guard<std::mutex> lock(progress->mutex);
            // Counts failed requests too, so the wait below ends even when some did not succeed;
            // the caller sees those in the smaller result.
            ++progress->closed;
            progress->changed.notify_all();
        });
        request->enqueue(RequestPriority::Normal);
    }
    std::unique_lock<std::mutex> lock(progress->mutex);
    progress->changed.wait(lock, [&progress, count] { return progress->closed == count; });
    return progress->succeeded;
}

void smallExchangesBenchmark(benchmark::State& state, bool fresh)
{
    runSmallExchanges(8, false); // connected and trusted before the clock runs
    // Read after the warm-up, so its connections are left out of the counter.
    const int acceptedBefore = server->connectionsAccepted();
    for (auto _ : state) {
        // A single failed exchange spoils the run, since the rate below counts the full number as
        // done.
        if (runSmallExchanges(smallExchanges, fresh) != smallExchanges)
            state.SkipWithError("a small exchange failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * smallExchanges);
    // Shows whether the mode took effect: a count near smallExchanges means new connections, a
    // small one means reuse.
    state.counters["connections"] = server->connectionsAccepted() - acceptedBefore;
}

void BM_SmallGetsNewConnectionEach(benchmark::State& state)
{
    smallExchangesBenchmark(state, true);
}

void BM_SmallGetsReusedConnections(benchmark::State& state)
{
    smallExchangesBenchmark(state, false);
}

// The transport's download runs first, so the peak memory after it is its own.
BENCHMARK(BM_TransportDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time is used throughout, because the benchmark's own thread mostly waits while the
// transport's work is done elsewhere, and its CPU time would say little.
BENCHMARK(BM_BareDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareUploadFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransportUploadFromEncryptedFile)->Unit(benchmark::kMillisecond)->UseRealTime();
// One iteration is already a full batch of exchanges, 2000 by default, so the library must not
// repeat it to find a stable time.
BENCHMARK(BM_SmallGetsNewConnectionEach)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SmallGetsReusedConnections)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Notes the peak memory once the transport's download has run.
class SummaryReporter : public VelmorTest::ThroughputReporter {
public:
    long peakAfterTransportDownload = 0;
    // Items per second (exchanges), by benchmark.
    std::map<std::string, double> itemsPerSecond;

    // Keyed by the bare function name, without the suffixes the library adds for real time or
    // iterations, so main can look it up by the name in the source. Benchmarks that set no item
    // count have no such counter and are skipped, as are aggregates such as the mean. With
    // repetitions, the last one stays.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end() && run.run_type == Run::RT_Iteration)
                itemsPerSecond[run.run_name.function_name] = rate->second.value;
        }
        ThroughputReporter::ReportRuns(runs);
    }

protected:
    void reported(const std::string& name) override
    {
        // The peak is a high-water mark that cannot fall again, so it has to be read before a
        // later benchmark raises it.
        if (name == "BM_TransportDownload")
            peakAfterTransportDownload = VelmorTest::peakResidentKiB();
    }
};

// Takes argc by reference, so that this program's flags are gone before the benchmark library
// parses the rest. A value that is not a number throws.
void parseOwnFlags(int& argc, char** argv)
{
    VelmorTest::takeOwnFlags(argc, argv,
        {{"--download-mib=", [](const std::string& v) { downloadSize = std::stoull(v) << 20; }},
         {"--upload-mib=", [](const std::string& v) { uploadSize = std::stoull(v) << 20; }},
         {"--small-exchanges=", [](const std::string& v) { smallExchanges = std::stoi(v); }}});
}

} // namespace

int main(int argc, char** argv)
{
    // Comes first because the download route below is given its size once, when it is made.
    parseOwnFlags(argc, argv);
    scratch = VelmorTest::makeBenchmarkScratch();
    if (scratch.empty()) {
        return 1;
    }
    VelmorTest::useTestKeySettings(scratch);
    VelmorTest::TestApplication::instance().setKeyList(boost::make_shared<VelmorTest::FakeKeyList>(true));

    WorkQueue::sharedInstance(); // before any transfer thread uses it
    server = std::make_unique<VelmorTest::LoopbackServer>(scratch);
    session = boost::make_shared<VelmorTest::LoopbackTrustServer>(server->url());
    VelmorTest::Reply download;
    download.generatedSize = downloadSize;
    server->reply("GET", "/device/download", download);
    VelmorTest::RouteOptions countOnly;
    // Without this the server would hold on to every iteration's upload.
    countOnly.keepBody = false;
    server->reply("POST", "/device/upload", VelmorTest::Reply::text(200, "{}"), countOnly);
    server->reply("GET", "/device/small", VelmorTest::Reply::text(200, "{\"ok\":true}"));
    RequestIOS2Delegate::setTestAnchorFile(server->anchorFile());
    curl_global_init(CURL_GLOBAL_DEFAULT);

    benchmark::Initialize(&argc, argv);
    // Taken once the server, session and routes exist, so that their memory is not counted as
    // growth.
    const long before = VelmorTest::peakResidentKiB();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const long after = VelmorTest::peakResidentKiB();

    const auto at = [&reporter](const char* name) { return reporter.rate(name); };
    const auto ratio = VelmorTest::ThroughputReporter::ratio;
    // The ratio sets the transport against bare libcurl, so 800 MB/s beside 1000 MB/s gives 0.80
    // and just meets the target.
    std::printf("\nDownload of %llu MiB: transport %9.1f MB/s   bare libcurl %9.1f MB/s   ratio %5.2f (target >= 0.8)\n",
                static_cast<unsigned long long>(downloadSize >> 20), at("BM_TransportDownload"),
                at("BM_BareDownload"), ratio(at("BM_TransportDownload"), at("BM_BareDownload")));
    std::printf("Upload of %llu MiB: transport from an encrypted file %9.1f MB/s   bare from memory %9.1f MB/s   "
                "ratio %5.2f (target >= 0.6)\n",
                static_cast<unsigned long long>(uploadSize >> 20), at("BM_TransportUploadFromEncryptedFile"),
                at("BM_BareUploadFromMemory"), ratio(at("BM_TransportUploadFromEncryptedFile"), at("BM_BareUploadFromMemory")));
    // The target of 16384 KiB is 16 MiB, far below the default download of 256 MiB, so a transport
    // that collected the whole body in memory would miss it.
    std::printf("Peak resident memory grew by %ld KiB over the transport's download (target < 16384 KiB); "
                "%ld KiB over all runs, where the bare upload holds its %llu MiB body in memory\n",
                reporter.peakAfterTransportDownload - before, after - before,
                static_cast<unsigned long long>(uploadSize >> 20));
    // A benchmark left out by a filter has no entry, and the lookup then gives 0.
    const double fresh = reporter.itemsPerSecond["BM_SmallGetsNewConnectionEach"];
    const double reused = reporter.itemsPerSecond["BM_SmallGetsReusedConnections"];
    // Here the ratio is reused to new, so 5000 against 1000 exchanges per second gives 5.00.
    std::printf("%d small GETs, four in flight: a new connection each %9.1f exchanges/s   reused connections "
                "%9.1f exchanges/s   ratio %5.2f (target >= 5)\n",
                smallExchanges, fresh, reused, ratio(reused, fresh));
    VelmorTest::printMachineLoad();

    // Ended transfers are joined before the session and the server they worked with are torn down.
    TransferRegistry::sharedInstance().joinEnded();
    session.reset();
    server.reset();
    // With the error code a failed removal does not throw, and the results already printed still
    // end in status 0.
    boost::system::error_code ec;
    fs::remove_all(scratch, ec);
    // The targets are printed for the reader and not enforced: a missed one does not change the
    // exit status.
    return 0;
}
