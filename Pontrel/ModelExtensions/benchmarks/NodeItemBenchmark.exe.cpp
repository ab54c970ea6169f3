// The cost of a node item's child list over a workspace whose list holds
// 5,000 (and 10,000) identities, set up through the core without network:
// the bare core read of the list (the floor), the first generation (every
// item new and subscribed), and a regeneration that reuses every item. At
// the end it prints the ratios the list is held to: a reuse costs at most
// half a first generation, and 10,000 identities at most 2.5 times 5,000.
//
//   pontrel_nodeitem_benchmark [benchmark flags]

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/tests/BridgeTestSupport.h"

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Data/tests/LocalDataTestSetup.h"
#include "Keldar/Server/tests/TestServer.h"
#include "Keldar/tests/TestApplication.h"
#include "Keldar/tests/TestKeySettings.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

// A data store in a scratch data home with one workspace per list size.
class Workspaces {
public:
    Workspaces()
    {
        WorkQueue::sharedInstance();
        EventBus::sharedInstance();
        ::setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
        VelmorTest::useTestKeySettings(folder.path());
        VelmorTest::installKeyList();
        VelmorTest::useServerPolicy(true, false);
        store = boost::make_shared<DataStoreImpl>(server, "bench", boost::signals2::connection());
        server->dataStore = store;
        store->init();
        app.setDataStore(store);
        Pontrel::InteropInit::load();
    }
    ~Workspaces()
    {
        VelmorTest::drainNamedQueues();
        app.setDataStore({});
        store->shutdown();
        server->dataStore.reset();
    }

    // The workspace listing `count` identities, made on first use.
    std::shared_ptr<Pontrel::NodeID> withChildren(int count)
    {
        auto& id = made[count];
        if (!id) {
            const WorkspaceSourcePtr workspaces = store->getWorkspaceSource();
            const WorkspaceSource::Saver batch(workspaces);
            const NodeIDPtr workspace = workspaces->addWorkspace("Bench " + std::to_string(count), batch);
            for (int i = 0; i < count; ++i) {
                workspaces->addChildNode(workspace, NodeID::makeChannelNodeID(100000 + i), batch);
            }
            id = std::make_shared<Pontrel::NodeID>(PontrelTest::boxOf(workspace));
        }
        return id;
    }

private:
    VelmorTest::TempDir folder;
    VelmorTest::TestApplication& app = VelmorTest::TestApplication::instance();
    boost::shared_ptr<VelmorTest::TestServer> server = boost::make_shared<VelmorTest::TestServer>();
    boost::shared_ptr<DataStoreImpl> store;
    std::map<int, std::shared_ptr<Pontrel::NodeID>> made;
};

Workspaces* workspaces = nullptr;

std::shared_ptr<Pontrel::NodeItem> itemOf(int count)
{
    const auto item = Pontrel::NodeItem::create(workspaces->withChildren(count));
    // The first read asks the core to list the workspace in the background.
    VelmorTest::pumpMainLoopUntil([&] {
        item->releaseChildren();
        return item->children().size() == static_cast<std::size_t>(count);
    });
    if (!item->node() || item->children().size() != static_cast<std::size_t>(count)) {
        std::fprintf(stderr, "the workspace of %d lists %zu\n", count, item->children().size());
        std::exit(1);
    }
    return item;
}

void BM_CoreChildList(benchmark::State& state)
{
    const auto node = itemOf(static_cast<int>(state.range(0)))->node();
    for (auto _ : state) {
        benchmark::DoNotOptimize(node->getAllChildIDs(Pontrel::RegenerateMode::NoRegenerate));
    }
}

void BM_FirstGeneration(benchmark::State& state)
{
    const auto item = itemOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto list = item->generateChildren(false, std::nullopt);
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}

void BM_Reuse(benchmark::State& state)
{
    const auto item = itemOf(static_cast<int>(state.range(0)));
    const auto previous = item->children();
    std::size_t reused = 0;
    for (auto _ : state) {
        const auto list = item->generateChildren(false, previous);
        reused = list && *list == previous ? list->size() : 0;
    }
    state.counters["reused"] = static_cast<double>(reused);
}

BENCHMARK(BM_CoreChildList)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstGeneration)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reuse)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Keeps each run's real time per iteration, in milliseconds.
class TimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Workspaces made;
    workspaces = &made;
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto time = [&](const char* name) {
        const auto found = reporter.times.find(name);
        return found == reporter.times.end() ? 0.0 : found->second;
    };
    const double first = time("BM_FirstGeneration/5000");
    const double reuse = time("BM_Reuse/5000");
    const double firstLarge = time("BM_FirstGeneration/10000");
    if (first > 0 && firstLarge > 0) {
        std::printf("core list 5000: %.3f ms, 10000: %.3f ms\n", time("BM_CoreChildList/5000"),
                    time("BM_CoreChildList/10000"));
        std::printf("reuse / first generation at 5000: %.2f (target at most 0.5)\n", reuse / first);
        std::printf("first generation 10000 / 5000: %.2f (target at most 2.5)\n", firstLarge / first);
        std::printf("reuse 10000 / 5000: %.2f (target at most 2.5)\n", time("BM_Reuse/10000") / reuse);
    }
    workspaces = nullptr;
    benchmark::Shutdown();
    return 0;
}
