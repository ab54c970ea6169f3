// A full sync from the loopback server into an empty data store: a real
// session logged in with encryption on, the real node index, queues, gateway
// and sync controller, from syncRequested to NotSyncing, for documents of
// 1-8 KB (sizes and bytes from a fixed seed). Beside it runs the anchor: the
// same change-list pages and the same node and file requests through the
// same request layer and server, nothing applied.
//
// Each size runs in a process of its own (the program starts itself again
// with --size-child), so each peak resident figure (VmHWM) is that size's
// alone; the driver prints docs/s, the peaks, the growth per node between
// the two sizes and the ratio to the anchor, with the machine's load. With
// --runs=N it does all of it N times and prints each run's figures and
// the medians with their spread. The
// anchor's exchanges go through the same transport as the sync's, so they
// reuse connections as far as it does. The large size runs twice: with the
// scratch folder on the disk (--disk-dir, by default /var/tmp) and on tmpfs
// (--tmpfs-dir, by default /dev/shm), so the difference is the file
// system's share. The processes bound their allocator arenas as the
// program does.
//
//   platformosx_sync_benchmark [--documents=10000] [--runs=1] [--disk-dir=D] [--tmpfs-dir=T] [benchmark flags]

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/SyncControllerImpl.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/InstallID.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Server/Request.h"
#include "Keldar/Server/RequestFactory.h"
#include "Keldar/Workflow/ConfirmSync.h"
#include "Keldar/tests/TestKeySettings.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Application/AllocatorArenas.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/benchmarks/LoopbackBenchmarkProcess.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/benchmarks/LoopbackSyncBench.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoopbackLogin.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/BenchmarkScratch.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/SyncCorpusLoader.h"
#include "TestSupport/MachineLoad.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/ProcessMemory.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <linux/magic.h>
#include <sys/vfs.h>

namespace {

namespace fs = boost::filesystem;
using namespace VelmorTest;

std::size_t documents = 10000;
int runs = 1;
bool child = false;
std::string diskDir = "/var/tmp";
std::string tmpfsDir = "/dev/shm";

struct Figures {
    double docsPerSecond = 0;
    double anchorDocsPerSecond = 0;
    long peakKiB = 0;
    // Resident just before the sync, with the server's corpus loaded and the
    // session logged in; the peak is reset there, so peakKiB is the sync's.
    long baseKiB = 0;
    bool complete = false;
    // Seconds from the request until the document stage began, and in it.
    double untilDocumentsSeconds = 0;
    double documentsSeconds = 0;
};
Figures figures;

std::unique_ptr<LoopbackSyncBench> bench;

// The session's scheduler is a manual one; moved on with the real time, so
// that its back-off after a failed request ends as it would in the program.
bool keepSessionClockMoving()
{
    static auto last = std::chrono::steady_clock::now();
    const auto now = std::chrono::steady_clock::now();
    bench->login->scheduler.advance(now - last);
    last = now;
    return false;
}

// Keeps only the size of a body.
class CountingProcessor : public StreamProcessor {
public:
    void dataArrived(const std::string& data) override { bytes += data.size(); }
    std::size_t bytes = 0;
};

class TextProcessor : public StreamProcessor {
public:
    void dataArrived(const std::string& data) override { text += data; }
    std::string text;
};

// Hands the request to the session's queue, counting it open until it closes.
void exchange(const RequestPtr& request, RequestPriority priority, std::atomic<int>& open, std::atomic<int>& failed)
{
    ++open;
    request->getSignals().failure.connect([&failed](const RequestPtr&) { ++failed; });
    request->getSignals().closed.connect([&open](const RequestPtr&) { --open; });
    request->enqueue(priority);
}

void BM_FullSync(benchmark::State& state)
{
    for (auto _ : state) {
        const int before = bench->binaryDataDone;
        resetPeakResident();
        figures.baseKiB = residentKiB();
        const auto start = std::chrono::steady_clock::now();
        bench->controller->syncRequested(false);
        std::optional<std::chrono::steady_clock::time_point> documentStage;
        const bool done = pumpMainLoopUntil(
            [&documentStage] {
                keepSessionClockMoving();
                if (!documentStage && bench->controller->getState() == SyncState::BinaryData) {
                    documentStage = std::chrono::steady_clock::now();
                }
                return bench->binaryDataDone > 0 && bench->controller->getState() == SyncState::NotSyncing;
            },
            std::chrono::minutes(30));
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        if (documentStage) {
            figures.untilDocumentsSeconds = std::chrono::duration<double>(*documentStage - start).count();
            figures.documentsSeconds = std::chrono::duration<double>(end - *documentStage).count();
        }
        figures.complete = done && bench->binaryDataDone > before;
        figures.docsPerSecond = static_cast<double>(documents) / seconds;
        state.SetIterationTime(seconds);
    }
    figures.peakKiB = peakResidentKiB();
    state.counters["docs_per_s"] = figures.docsPerSecond;
}
BENCHMARK(BM_FullSync)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Anchor(benchmark::State& state)
{
    const RequestFactoryPtr factory = bench->login->session->getRequestFactory();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::int64_t> ids;
        bool first = true;
        for (;;) {
            const RequestPtr page = factory->makeRequest(std::string(SyncListModel::SyncListPath)
                                                         + "?newSyncList=" + (first ? "true" : "false"));
            first = false;
            const auto body = boost::make_shared<TextProcessor>();
            page->addProcessor(body);
            std::atomic<int> open{0};
            std::atomic<int> failed{0};
            exchange(page, RequestPriority(2), open, failed);
            pumpMainLoopUntil([&open] { return keepSessionClockMoving() || open == 0; }, std::chrono::minutes(5));
            if (failed > 0) {
                break;
            }
            const JsonWrapper json(body->text);
            for (const JsonWrapperPtr& change : json.getArrayOfObjects("nodeChanges")) {
                ids.push_back(change->getSubObject("handle")->getInt64_t("id"));
            }
            if (json.getBool("finished")) {
                break;
            }
        }
        std::atomic<int> open{0};
        std::atomic<int> failed{0};
        for (const std::int64_t id : ids) {
            const RequestPtr node = factory->makeRequest(SyncListModel::ChannelNodePath + std::to_string(id));
            node->addProcessor(boost::make_shared<CountingProcessor>());
            exchange(node, RequestPriority(1), open, failed);
            const RequestPtr file = factory->makeRequest(FileDownloadModel::FilePrefix + std::to_string(id));
            file->addProcessor(boost::make_shared<CountingProcessor>());
            exchange(file, RequestPriority(1), open, failed);
        }
        pumpMainLoopUntil([&open] { return keepSessionClockMoving() || open == 0; }, std::chrono::minutes(30));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.anchorDocsPerSecond = static_cast<double>(ids.size()) / seconds;
        state.SetIterationTime(seconds);
        if (failed > 0) {
            state.SkipWithError("anchor requests failed");
        }
    }
    state.counters["docs_per_s"] = figures.anchorDocsPerSecond;
}
BENCHMARK(BM_Anchor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void parseOwnFlags(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--documents=", 12) == 0) {
            documents = std::strtoull(argv[i] + 12, nullptr, 10);
        } else if (std::strncmp(argv[i], "--runs=", 7) == 0) {
            runs = std::max(1, std::atoi(argv[i] + 7));
        } else if (std::strcmp(argv[i], "--size-child") == 0) {
            child = true;
        } else if (std::strncmp(argv[i], "--disk-dir=", 11) == 0) {
            diskDir = argv[i] + 11;
        } else if (std::strncmp(argv[i], "--tmpfs-dir=", 12) == 0) {
            tmpfsDir = argv[i] + 12;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
}

// "tmpfs" or "disk", from the file system the folder lies on.
std::string fileSystemKind(const std::string& folder)
{
    struct statfs facts {};
    if (::statfs(folder.c_str(), &facts) != 0) {
        return "unknown";
    }
    return facts.f_type == TMPFS_MAGIC ? "tmpfs" : "disk";
}

// Runs this program again for one size, its scratch folder below `scratch`;
// its figures, read from its last line ("figures <docs/s> <anchor docs/s>
// <peak KiB> <base KiB> <complete> <until documents> <in documents>").
bool runSize(std::size_t size, const std::string& scratch, const std::string& flags, Figures& out)
{
    bool found = false;
    const bool ended = runThisProgramAgain(
        "TMPDIR='" + scratch + "'", "--size-child --documents=" + std::to_string(size) + flags, [&](const char* line) {
            int complete = 0;
            if (std::sscanf(line, "figures %lf %lf %ld %ld %d %lf %lf", &out.docsPerSecond,
                            &out.anchorDocsPerSecond, &out.peakKiB, &out.baseKiB, &complete,
                            &out.untilDocumentsSeconds, &out.documentsSeconds)
                != 7) {
                return false;
            }
            out.complete = complete != 0;
            found = true;
            return true;
        });
    return ended && found;
}

int runChild(int argc, char** argv)
{
    return runLoopbackBenchmarkProcess([&](const fs::path& scratch) {
        SyncCorpusOptions options;
        options.documents = documents;
        bench = std::make_unique<LoopbackSyncBench>(scratch, options, std::chrono::minutes(40));
        int status = 0;
        if (!bench->open()) {
            std::fprintf(stderr, "login or start-up failed\n");
            status = 1;
        } else {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            std::fflush(stdout);
            std::printf("figures %.1f %.1f %ld %ld %d %.3f %.3f\n", figures.docsPerSecond, figures.anchorDocsPerSecond,
                        figures.peakKiB, figures.baseKiB, figures.complete ? 1 : 0, figures.untilDocumentsSeconds,
                        figures.documentsSeconds);
        }
        bench.reset();
        return status;
    });
}

} // namespace

int main(int argc, char** argv)
{
    AllocatorArenas::bound();
    parseOwnFlags(argc, argv);
    if (child) {
        return runChild(argc, argv);
    }
    std::string flags;
    for (int i = 1; i < argc; ++i) {
        flags += std::string(" '") + argv[i] + "'";
    }
    const std::size_t small = std::max<std::size_t>(documents / 10, 1);
    const auto perSecond = [](std::size_t count, double seconds) {
        return seconds > 0 ? static_cast<double>(count) / seconds : 0.0;
    };
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    // One run's headline figures, for the medians.
    struct Headline {
        double docsPerSecond, anchor, ratio, tmpfsDocsPerSecond, tmpfsRatio, fileSystemShare, syncGrowth;
        std::string load;
    };
    std::vector<Headline> headlines;
    bool allComplete = true;
    for (int run = 1; run <= runs; ++run) {
        const std::string loadBefore = machineLoadAverages();
        Figures large;
        Figures onTmpfs;
        Figures little;
        if (!runSize(documents, diskDir, flags, large) || !runSize(documents, tmpfsDir, flags, onTmpfs)
            || !runSize(small, diskDir, " --benchmark_filter=BM_FullSync" + flags, little)) {
            std::fprintf(stderr, "a size run failed\n");
            return 1;
        }
        const double nodes = static_cast<double>(documents - small);
        const double growthBytes = static_cast<double>(large.peakKiB - little.peakKiB) * 1024.0 / nodes;
        // What the sync itself added, each size's resident size before it (the
        // server's corpus in this process among it) taken off.
        const double syncGrowthBytes
            = static_cast<double>((large.peakKiB - large.baseKiB) - (little.peakKiB - little.baseKiB)) * 1024.0
              / nodes;
        const std::string load = machineLoadAverages();
        std::printf("\nRun %d of %d. Machine: %s before, %s after\n", run, runs, loadBefore.c_str(), load.c_str());
        std::printf("Full sync of %zu documents of 1-8 KB, scratch on the %s (%s): %.1f docs/s (target >= 900)%s\n",
                    documents, fileSystemKind(diskDir).c_str(), diskDir.c_str(), large.docsPerSecond,
                    large.complete ? "" : "  [sync did not complete]");
        std::printf("Anchor (same pages, node and file requests through the same transport, nothing applied): %.1f "
                    "docs/s; ratio %.2f (target >= 0.6)\n",
                    large.anchorDocsPerSecond, ratio(large.docsPerSecond, large.anchorDocsPerSecond));
        std::printf("Of the sync's time: %.1f s until the document stage (%.1f docs/s), %.1f s in it, four downloads "
                    "at a time (%.1f files/s)\n",
                    large.untilDocumentsSeconds, perSecond(documents, large.untilDocumentsSeconds),
                    large.documentsSeconds, perSecond(documents, large.documentsSeconds));
        std::printf("The same sync, scratch on %s (%s): %.1f docs/s%s, anchor there %.1f docs/s; ratio %.2f (target "
                    ">= 0.8); %.1f s until the document stage, %.1f s in it\n",
                    fileSystemKind(tmpfsDir).c_str(), tmpfsDir.c_str(), onTmpfs.docsPerSecond,
                    onTmpfs.complete ? "" : "  [sync did not complete]", onTmpfs.anchorDocsPerSecond,
                    ratio(onTmpfs.docsPerSecond, onTmpfs.anchorDocsPerSecond), onTmpfs.untilDocumentsSeconds,
                    onTmpfs.documentsSeconds);
        const double diskSeconds = perSecond(documents, large.docsPerSecond);
        const double tmpfsSeconds = perSecond(documents, onTmpfs.docsPerSecond);
        const double share = diskSeconds > 0 ? 100.0 * (diskSeconds - tmpfsSeconds) / diskSeconds : 0.0;
        std::printf("File system's share: %.1f s of %.1f s (%.0f%%)\n", diskSeconds - tmpfsSeconds, diskSeconds, share);
        std::printf("Peak resident memory (VmHWM) during the sync: %ld KiB at %zu documents, %ld KiB at %zu "
                    "documents\n",
                    large.peakKiB, documents, little.peakKiB, small);
        std::printf("Resident before the sync (server corpus loaded, logged in): %ld KiB and %ld KiB\n", large.baseKiB,
                    little.baseKiB);
        std::printf("Growth per node of the peaks: %.0f bytes; of what the sync added: %.0f bytes (target <= 1500)\n",
                    growthBytes, syncGrowthBytes);
        allComplete = allComplete && large.complete && onTmpfs.complete && little.complete;
        headlines.push_back({large.docsPerSecond, large.anchorDocsPerSecond,
                             ratio(large.docsPerSecond, large.anchorDocsPerSecond), onTmpfs.docsPerSecond,
                             ratio(onTmpfs.docsPerSecond, onTmpfs.anchorDocsPerSecond), share, syncGrowthBytes, load});
    }
    if (runs > 1) {
        const auto summary = [&headlines](const char* name, double Headline::*field, const char* format) {
            std::vector<double> values;
            for (const Headline& one : headlines) {
                values.push_back(one.*field);
            }
            std::sort(values.begin(), values.end());
            const std::size_t n = values.size();
            const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
            std::printf("  %-34s median ", name);
            std::printf(format, median);
            std::printf(" (");
            std::printf(format, values.front());
            std::printf(" to ");
            std::printf(format, values.back());
            std::printf(")\n");
        };
        std::printf("\nMedians of %d runs (spread):\n", runs);
        summary("disk docs/s (>= 900)", &Headline::docsPerSecond, "%.0f");
        summary("anchor docs/s", &Headline::anchor, "%.0f");
        summary("ratio on disk (>= 0.6)", &Headline::ratio, "%.2f");
        summary("tmpfs docs/s", &Headline::tmpfsDocsPerSecond, "%.0f");
        summary("ratio on tmpfs (>= 0.8)", &Headline::tmpfsRatio, "%.2f");
        summary("file system's share, %", &Headline::fileSystemShare, "%.0f");
        summary("sync's growth, B/node (<= 1500)", &Headline::syncGrowth, "%.0f");
        std::printf("  load after each run:");
        for (const Headline& one : headlines) {
            std::printf(" [%s]", one.load.c_str());
        }
        std::printf("\n");
    }
    return allComplete ? 0 : 1;
}
