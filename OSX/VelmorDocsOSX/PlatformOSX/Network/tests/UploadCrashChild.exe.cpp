// A process that queues and uploads documents and dies, for the crash test
// of the upload queue: it ends with exit status 77 at the Nth write to a regular
// file, rename or delete below its data store's folder or the upload
// bodies' folder, when UPLOAD_CRASH_AT is N.
// Counting starts once the session is logged in.
//
//   upload_crash_child <server url> <anchor file> <scratch folder> enqueue|resume
//
// The session's real data store (its sync controller a recorder) keeps the
// upload queue, and the real local document store the edited documents;
// device encryption is on, with seeded keys, the same in every run, so a
// restart reads what the crashed run wrote. Both modes print
// "store <the data store's folder>" once logged in.
//
// "enqueue" queues new versions of ChannelNode-71, -72 and -73 and a new
// document for ChannelNode-40, printing "enqueued <name>" as each enqueue
// returns; both modes then run the upload phase to its end and print "done"
// (or "failed").

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Platform/RunningInUnitTests.h"
#include "Halvik/Util/SystemLog.h"
#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/LocalDataStoreImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/tests/IndexTestSupport.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadSyncManager.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Security/AuthTokenController.h"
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

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>


#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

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
    const boost::filesystem::path scratch(argv[3]);
    const bool enqueue = std::string(argv[4]) == "enqueue";

    boost::filesystem::create_directories(scratch);
    useTestKeySettings(scratch / "keys");
    WorkQueue::sharedInstance();
    RequestIOS2Delegate::setTestAnchorFile(anchor);

    TestApplication& app = TestApplication::instance();
    app.init();
    app.setStoredCredentials(boost::make_shared<InMemoryStoredCredentials>());
    app.setKeyList(boost::make_shared<SeededKeyList>(2121));
    const auto localStore = boost::make_shared<LocalDataStoreImpl>();
    localStore->init();
    app.setLocalDataStore(localStore);
    const auto controller = boost::make_shared<CrashUploadController>();
    DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
    makers.syncController = [controller](const DataStorePtr&) -> boost::shared_ptr<SyncController> {
        return controller;
    };
    DataStoreImpl::setMakers(makers);
    const ServerConfigPtr config = VelmorTest::crashChildServerConfig(app, url, true);

    const ServerImplPtr session = VelmorTest::crashChildLogin(app, config, "Crash-Lantern-21", std::chrono::seconds(60));
    const boost::shared_ptr<DataStore> store = session ? session->getDataStore() : nullptr;
    const boost::shared_ptr<UploadQueue> queue = store ? store->getUploadQueue() : nullptr;
    if (!queue) {
        std::printf("no session: online %d, store %d\n", session ? 1 : 0, store ? 1 : 0);
        return 3;
    }
    app.setDataStore(store);
    std::printf("store %s\n", store->getBasePath().c_str());
    std::fflush(stdout);

    // The queue's folders and the upload bodies' folder.
    if (const char* at = std::getenv("UPLOAD_CRASH_AT")) {
        VelmorTest::armFileOperationCrash(
            {store->getBasePath().string() + "/", (DataPaths::getPostDataPath() / "updateRequests").string() + "/"},
            std::atol(at));
    }

    if (enqueue) {
        struct Document {
            std::int64_t server; // 0: a new document
            std::string name;
        };
        for (const Document& document : {Document{71, "Alpha.txt"}, Document{72, "Beta.txt"}, Document{73, "Gamma.txt"},
                                         Document{0, "Delta.txt"}}) {
            // The edited file, taken into the local store as an edit is.
            const boost::filesystem::path path = scratch / "local" / document.name;
            boost::filesystem::create_directories(path.parent_path());
            const std::string bytes = "new " + document.name;
            boost::filesystem::ofstream(path, std::ios::binary) << bytes;
            const NodePtr node = localStore->copyFileIntoLocalStore(path, "text/plain");
            if (!node) {
                std::printf("no local node for %s\n", document.name.c_str());
                return 3;
            }
            if (document.server != 0) {
                node->setSourceIDPtr(NodeID::makeChannelNodeID(document.server));
            } else {
                node->setUploadDestination(NodeID::makeChannelNodeID(40));
            }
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
