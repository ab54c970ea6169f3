// A process that logs in as "alice" to its parent's loopback server, lets
// the session's real data store and sync controller start, and requests one
// sync. With the argument "online" it prints "online" once the machine is in
// its online pass and keeps going until it is killed; with "complete" it
// waits for the sync to end, prints "indexed <id>" for each of the first
// <count> ids from <first id> that the index holds, then "done"; "settled"
// does the same after a second sync, which sends the first one's
// acknowledgements. A user stands by who agrees to a rebuild: each dialog
// shown is answered Yes and printed as "asked: <its first line>" before
// "done". With "rebuild" it rebuilds the index as the controller's
// rebuilding stage does and prints "rebuilt"; when REBUILD_CRASH_AT is N it
// ends with exit status 77 at the Nth write to a regular file, rename or delete
// below its data store's folder or the storage gateway's temporary folder
// during the rebuild. Its keys are seeded, the same in every run, and its
// core log goes to standard error.
//
//   controller_crash_child <server url> <anchor file> <password> <online|complete|settled|rebuild> <first id> <count>

#include "Halvik/Async/MainRunLoop.h"
#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/NodeSource/tests/IndexTestSupport.h"
#include "Keldar/Data/SyncControllerImpl.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/Interface/ProgressStage.h"
#include "Keldar/Interface/tests/DialogTestResponder.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/ConfirmSync.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/CrashChildSession.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/StderrLogFileManager.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/CrashHook/FileOperationCrash.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace VelmorTest;
using namespace std::chrono_literals;

int main(int argc, char** argv)
{
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: %s <server url> <anchor file> <password> <online|complete|settled|rebuild> <first id> "
                     "<count>\n",
                     argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    const std::string password = argv[3];
    const std::string mode = argv[4];
    const long long firstId = std::stoll(argv[5]);
    const long long count = std::stoll(argv[6]);

    Halvik::MainRunLoop::bindToCurrentThread();
    LogFileManager::exchangeInstance(boost::make_shared<StderrLogFileManager>());
    WorkQueue::sharedInstance();
    EventBus::sharedInstance();
    RequestIOS2Delegate::setTestAnchorFile(argv[2]);

    TestApplication& app = TestApplication::instance();
    app.init();
    app.setStoredCredentials(boost::make_shared<InMemoryStoredCredentials>());
    // The same keys in every run: the store it reopens was encrypted by the
    // run before.
    app.setKeyList(boost::make_shared<SeededKeyList>(4848));
    const ServerConfigPtr config = crashChildServerConfig(app, url, true);
    // What an earlier run's device status check left in the stored
    // configuration (the loopback server's version): a restart that must
    // rebuild knows the server takes full acknowledgements before it syncs.
    config->setServerVersion("9.0.0.0");
    EventBus::sharedInstance().subscribe(
        [](const EventPtr& event) { boost::dynamic_pointer_cast<ConfirmSync>(event)->accept(); }, 4848,
        typeid(ConfirmSync));
    std::atomic<int> binaryDataDone{0};
    EventBus::sharedInstance().subscribe([&binaryDataDone](const EventPtr&) { ++binaryDataDone; }, 4849,
                                         typeid(SyncEvents::BinaryDataDone));

    DialogTestResponder user({Dialogs::DialogResult::Yes, Dialogs::DialogResult::Yes});
    const ServerImplPtr session = crashChildLogin(app, config, password, 30s);
    if (!session) {
        std::fprintf(stderr, "login failed\n");
        return 3;
    }
    const boost::shared_ptr<DataStore> store = session->getDataStore();
    const auto controller =
        boost::dynamic_pointer_cast<SyncControllerImpl>(store ? store->getSyncController() : nullptr);
    if (!controller || !pumpMainLoopUntil([&] { return controller->getState() == SyncState::NotSyncing; }, 60s)) {
        std::fprintf(stderr, "no resting sync controller\n");
        return 4;
    }
    app.setDataStore(store);
    if (mode == "rebuild") {
        if (!session->getSupportsFullAck()) {
            std::fprintf(stderr, "the server takes no full acknowledgement\n");
            return 6;
        }
        if (const char* at = std::getenv("REBUILD_CRASH_AT")) {
            armFileOperationCrash({store->getBasePath().string() + "/",
                                   LocalStorage::makeTempPath().parent_path().string() + "/"},
                                  std::atol(at));
        }
        store->rebuildIndex(boost::make_shared<ProgressStage>("Rebuilding", ProgressStage::Processing));
        disarmFileOperationCrash();
        std::printf("rebuilt\n");
        std::fflush(stdout);
        ::_exit(0);
    }
    controller->syncRequested(false);
    if (mode == "online") {
        pumpMainLoopUntil([&] { return controller->getState() == SyncState::SyncingOnline; }, 60s);
        std::printf("online\n");
        std::fflush(stdout);
        for (;;) {
            pumpMainLoopUntil([] { return false; }, 1s);
        }
    }
    if (!pumpMainLoopUntil(
            [&] { return binaryDataDone > 0 && controller->getState() == SyncState::NotSyncing; }, 120s)) {
        std::fprintf(stderr, "the sync did not end\n");
        return 5;
    }
    if (mode == "settled") {
        const int ended = binaryDataDone;
        controller->syncRequested(false);
        if (!pumpMainLoopUntil(
                [&] { return binaryDataDone > ended && controller->getState() == SyncState::NotSyncing; }, 120s)) {
            std::fprintf(stderr, "the second sync did not end\n");
            return 5;
        }
    }
    for (long long id = firstId; id < firstId + count; ++id) {
        if (store->getNodeIndex()->getNodeFromIndex(NodeIDConcreteType<NodeIDTypes::ChannelNode_type>(id))) {
            std::printf("indexed %lld\n", id);
        }
    }
    for (const Dialogs::ShowDialogEventPtr& dialog : user.dialogs()) {
        const std::string text = dialog->getText();
        std::printf("asked: %s\n", text.substr(0, text.find('\n')).c_str());
    }
    std::printf("done\n");
    std::fflush(stdout);
    waitUntil([] { return TransferRegistry::sharedInstance().runningTransfers() == 0; });
    TransferRegistry::sharedInstance().joinEnded();
    // The parent reads the result; the process's own teardown adds nothing.
    ::_exit(0);
}
