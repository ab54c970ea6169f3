// A process that queues and uploads documents and dies, for the crash test
// of the upload queue: it ends with _exit(77) at the Nth write to a regular
// file, rename or delete below the store folder or the upload bodies'
// folder, when UPLOAD_CRASH_AT is N.
// Counting starts once the session is logged in.
//
//   upload_crash_child <server url> <anchor file> <store folder> enqueue|resume
//
// Device encryption is off, so a restart that logs in afresh reads what the
// crashed run wrote.
//
// "enqueue" queues new versions of ChannelNode-71, -72 and -73 and a new
// document for ChannelNode-40, printing "enqueued <name>" as each enqueue
// returns; both modes then run the upload phase to its end and print "done"
// (or "failed").

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Platform/RunningInUnitTests.h"
#include "Halvik/Util/SystemLog.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/UploadQueueImpl.h"
#include "Keldar/Data/UploadSyncManager.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/KeyListImpl.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/tests/TestApplication.h"
#include "Keldar/tests/TestKeySettings.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/CrashChildSession.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/CrashHook/FileOperationCrash.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>


#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

class CrashUploadStore : public VelmorTest::FakeDataStore {
public:
    boost::shared_ptr<UploadQueue> getUploadQueue() override { return uploadQueue; }
    boost::shared_ptr<UploadQueue> uploadQueue;
};

class CrashUploadController : public SyncControllerRecorder {};



} // namespace

int main(int argc, char** argv)
{
    using namespace VelmorTest;
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <server url> <anchor file> <store folder> enqueue|resume\n", argv[0]);
        return 2;
    }
    Halvik::MainRunLoop::bindToCurrentThread();
    Halvik::SystemLog::setSilenced(true);
    Halvik::setRunningInUnitTests(true);
    const std::string url = argv[1];
    const boost::filesystem::path anchor(argv[2]);
    const boost::filesystem::path storeFolder(argv[3]);
    const bool enqueue = std::string(argv[4]) == "enqueue";

    boost::filesystem::create_directories(storeFolder);
    useTestKeySettings(storeFolder.parent_path() / "keys");
    WorkQueue::sharedInstance();
    RequestIOS2Delegate::setTestAnchorFile(anchor);

    TestApplication& app = TestApplication::instance();
    app.init();
    app.setStoredCredentials(boost::make_shared<InMemoryStoredCredentials>());
    const auto keyList = boost::make_shared<KeyListImpl>();
    app.setKeyList(keyList);
    const ServerConfigPtr config = VelmorTest::crashChildServerConfig(app, url, false);

    const ServerImplPtr session = VelmorTest::crashChildLogin(app, config, "Crash-Lantern-21", std::chrono::seconds(60));
    if (!session || !keyList->isLoaded()) {
        std::printf("no session: online %d, keys %d\n", session ? 1 : 0, keyList->isLoaded() ? 1 : 0);
        return 3;
    }

    const auto controller = boost::make_shared<CrashUploadController>();
    const auto store = boost::make_shared<CrashUploadStore>();
    store->server = session;
    store->basePath = storeFolder;
    store->syncController = controller;
    app.setDataStore(store);
    app.setLocalDataStore(boost::make_shared<FakeLocalDataStore>(boost::make_shared<CallLog>()));

    // The queue's folders and the upload bodies' folder.
    if (const char* at = std::getenv("UPLOAD_CRASH_AT")) {
        VelmorTest::armFileOperationCrash(
            {storeFolder.string() + "/", (DataPaths::getPostDataPath() / "updateRequests").string() + "/"},
            std::atol(at));
    }

    const auto queue = boost::make_shared<UploadQueueImpl>(store);
    store->uploadQueue = queue;
    if (enqueue) {
        struct Document {
            NodeID::value_t local;
            std::int64_t server; // 0: a new document
            std::string name;
        };
        for (const Document& document : {Document{601, 71, "Alpha.txt"}, Document{602, 72, "Beta.txt"},
                                         Document{603, 73, "Gamma.txt"}, Document{604, 0, "Delta.txt"}}) {
            const boost::filesystem::path path = storeFolder.parent_path() / "local" / document.name;
            boost::filesystem::create_directories(path.parent_path());
            const std::string bytes = "new " + document.name;
            LocalStorage().openWrite(Zyr::Crypto::KeyType::BinaryData, path,
                                     [&bytes](const OutputStreamPtr& stream) { stream->get() << bytes; });
            const auto node = boost::make_shared<Node>(NodeIDConcreteType<NodeIDTypes::LocalFile_type>(document.local),
                                                       document.name);
            node->setContentType("text/plain");
            if (document.server != 0) {
                node->setSourceIDPtr(NodeID::makeChannelNodeID(document.server));
            } else {
                node->setUploadDestination(NodeID::makeChannelNodeID(40));
            }
            store->nodeDataFactory->handle = boost::make_shared<NodeDataHandle>(
                boost::make_shared<NodeData>(node->getID(), path, false, node), boost::shared_future<NodeDataInfo>());
            // The server holds "old <name>"; the edit started from it.
            std::istringstream ancestor("old " + document.name);
            queue->enqueue(node, document.server != 0 ? LocalStorage::hashOfStream(ancestor) : "");
            std::printf("enqueued %s\n", document.name.c_str());
            std::fflush(stdout);
        }
    }
    const auto manager = boost::make_shared<UploadSyncManager>(controller, store);
    manager->start();
    VelmorTest::pumpMainLoopUntil([&] { return controller->count("uploadsDone") + controller->count("uploadsFailed") > 0; },
                    std::chrono::seconds(60));
    const bool done = controller->count("uploadsDone") > 0;
    std::printf(done ? "done\n" : "failed\n");
    std::fflush(stdout);
    // Leave without the orderly shut-down: the parent only needs the files.
    std::fflush(nullptr);
    ::_exit(done ? 0 : 4);
}
