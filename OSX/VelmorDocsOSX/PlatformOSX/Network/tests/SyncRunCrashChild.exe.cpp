// A process that syncs with the loopback server of its parent and can be
// killed at chosen points, for the crash test of the sync runs. It logs in
// as "alice", opens the data store (real node index and workspaces), replays
// every run folder left in "Sync", sends the acknowledgements, runs one
// online sync and sends the acknowledgements again. It prints "page" when
// the first page of the online run arrives, "node <n>" after the nth node
// file was applied, "delete" inside a delete step, and at the end "indexed
// <id>" for each id of 1..<max id> in the index, "documents <n>" with the
// index's number of documents, then "done". At the point
// named by the crash argument ("page", "node:<n>", "delete", or "none") it
// stops and waits to be killed. Its keys are seeded, the same in every run,
// and its core log goes to standard error.
//
//   sync_crash_child <server url> <anchor file> <password> <crash point> <max id>

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Data/SyncAckQueue.h"
#include "Keldar/Data/SyncIndexFresh.h"
#include "Keldar/Data/SyncIndexStale.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/tests/DataStoreDoubles.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Data/NodeSource/tests/IndexTestSupport.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/ConfirmSync.h"
#include "Keldar/tests/TestApplication.h"
#include "Halvik/Async/MainRunLoop.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/CrashChildSession.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/StderrLogFileManager.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/SyncRunStoreMakers.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"
#include "Ostrum/Debug/LogFileManager.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Ostrum/UUID.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <lucene++/LuceneHeaders.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <string>

namespace {

using namespace VelmorTest;
using namespace std::chrono_literals;

std::string crashPoint;

void report(const std::string& point)
{
    std::printf("%s\n", point.c_str());
    std::fflush(stdout);
    if (point == crashPoint || (crashPoint.rfind("node:", 0) == 0 && point == "node " + crashPoint.substr(5))) {
        for (;;) {
            ::pause();
        }
    }
}


class CrashController : public SyncControllerRecorder {
public:
    SyncAckPtr makeSyncAck() override { return acks ? acks->makeSyncAck() : SyncAckPtr(); }
    void syncIndexDone(const boost::shared_ptr<SyncIndex>&, const Zyr::Error&) override { ++done; }
    void ackQueueEmptied() override { ++acksSent; }
    void ackQueueFailed() override { ++acksSent; }

    boost::shared_ptr<SyncAckQueue> acks;
    std::atomic<int> done{0};
    std::atomic<int> acksSent{0};
};

class ReportingDownloads : public FakeDownloadQueue {
public:
    void queueDownloadFor(const NodeIDPtr& id, RequestPriority priority, const boost::shared_ptr<const Node>& node,
                          bool force) override
    {
        FakeDownloadQueue::queueDownloadFor(id, priority, node, force);
        report("node " + std::to_string(++applied));
    }
    std::atomic<int> applied{0};
};

class ReportingHistory : public FakeRecentGroupFactory {
public:
    void removeFromHistory(const NodeID& id) override
    {
        report("delete");
        FakeRecentGroupFactory::removeFromHistory(id);
    }
};

// The core's log lines go to standard error, which the parent keeps.

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s <server url> <anchor file> <password> <crash point> <max id>\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    const std::string password = argv[3];
    crashPoint = argv[4];
    const long long maxId = std::stoll(argv[5]);

    Halvik::MainRunLoop::bindToCurrentThread();
    LogFileManager::exchangeInstance(boost::make_shared<StderrLogFileManager>());
    WorkQueue::sharedInstance();
    RequestIOS2Delegate::setTestAnchorFile(argv[2]);

    TestApplication& app = TestApplication::instance();
    app.init();
    const auto stored = boost::make_shared<InMemoryStoredCredentials>();
    // The same keys in every run of the child: the store it reopens was
    // encrypted by the run before.
    const auto keyList = boost::make_shared<SeededKeyList>(4444);
    app.setStoredCredentials(stored);
    app.setKeyList(keyList);
    const ServerConfigPtr config = crashChildServerConfig(app, url, true);

    const ServerImplPtr session = crashChildLogin(app, config, password, 30s);
    if (!session) {
        std::fprintf(stderr, "login failed\n");
        return 3;
    }

    const auto downloads = boost::make_shared<ReportingDownloads>();
    const auto history = boost::make_shared<ReportingHistory>();
    const DataStoreImpl::Makers makers = syncRunMakers(downloads, history);
    DataStoreImpl::setMakers(makers);
    const auto store = boost::make_shared<DataStoreImpl>(session, "sync-crash", boost::signals2::connection());
    store->init();
    app.setDataStore(store);

    const auto controller = boost::make_shared<CrashController>();
    controller->acks = boost::make_shared<SyncAckQueue>(controller, store, store->getBasePath() / "SyncAck");
    const auto finish = [&](const boost::shared_ptr<SyncIndex>& run) {
        const int before = controller->done;
        run->startSync();
        return VelmorTest::pumpMainLoopUntil([&] { return controller->done > before; }, 120s);
    };
    const auto sendAcks = [&] {
        const int before = controller->acksSent;
        controller->acks->sendQueue();
        return VelmorTest::pumpMainLoopUntil([&] { return controller->acksSent > before; }, 60s);
    };

    EventBus::sharedInstance().subscribe(
        [](const EventPtr& event) {
            report("page");
            boost::dynamic_pointer_cast<ConfirmSync>(event)->accept();
        },
        1, typeid(ConfirmSync));

    const boost::filesystem::path syncRoot = store->getBasePath() / "Sync";
    if (boost::filesystem::is_directory(syncRoot)) {
        for (boost::filesystem::directory_iterator it(syncRoot), end; it != end; ++it) {
            if (!finish(boost::make_shared<SyncIndexStale>(it->path(), controller, store))) {
                return 4;
            }
        }
    }
    if (!sendAcks() || !finish(boost::make_shared<SyncIndexFresh>(syncRoot / UUID::makeRandom().toString(),
                                                                  controller, store))
        || !sendAcks()) {
        return 5;
    }
    for (long long id = 1; id <= maxId; ++id) {
        if (store->getNodeIndex()->getNodeFromIndex(NodeIDConcreteType<NodeIDTypes::ChannelNode_type>(id))) {
            std::printf("indexed %lld\n", id);
        }
    }
    // Every document of the index, so a node indexed twice shows.
    const Search everything(Search::Programmatic(), Lucene::newLucene<Lucene::MatchAllDocsQuery>(), Search::NodeOrder,
                            Search::Ascending, Search::DEFAULT_MAX_RESULTS);
    const NodeIDListPtr documents = store->getNodeIndex()->listResultsFor(everything);
    std::printf("documents %zu\n", documents ? documents->size() : std::size_t{0});
    std::printf("done\n");
    std::fflush(stdout);
    // Transfer threads end just after they post their close; they are
    // joined before the process goes.
    VelmorTest::waitUntil([] { return TransferRegistry::sharedInstance().runningTransfers() == 0; });
    TransferRegistry::sharedInstance().joinEnded();
    // The parent reads the result; the process's own teardown adds nothing.
    ::_exit(0);
}
