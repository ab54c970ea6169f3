// A process that saves and submits one form instance and dies, for the
// crash test of the forms source. It logs in as "alice" to its parent's
// loopback server, opens the data store (encrypted, seeded keys, the same in
// every run; real node index, forms source and upload queue), fetches the
// form libraries (library 7 submits into the folder 88) and indexes the
// folder 88.
//
//   forms_crash_child <server url> <anchor file> <password> run|check|limit
//
// "run" makes the instance FormInstance--777 and, with FORMS_CRASH_AT=N,
// ends with exit status 77 at the Nth write, rename or delete below the forms
// folder, the upload queue's folder or the local store. It prints "start
// <call>" before and "returned <call>" after "save v1", "save v2" and
// "submit v3", then "done".
// "check" restores the instances from their backups, as an index rebuild
// does, and prints "loaded <text>" (or "loaded none" when the instance is not
// found), then "queued <folder> <text>" for the instance's item in the
// upload queue (its destination and its copy's text), or "queued none".
// "limit" saves v1, then saves a large text under a small RLIMIT_FSIZE and
// prints "threw" or "saved", then "loaded <text>".

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/LocalDataFolders.h"
#include "Keldar/Data/LocalDataStoreImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeActionMakers.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/FormsSourceImpl.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/NodeSource/SyncLibrariesImpl.h"
#include "Keldar/Data/UploadQueueImpl.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/InputStream.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/CrashChildSession.h"
#include "Ostrum/NotFoundException.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/CrashHook/FileOperationCrash.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/make_shared.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace VelmorTest;

namespace {

class FormsCrashSyncs : public SyncControllerRecorder {
public:
    void syncRequested(bool) override {}
};

void formsCrashPrint(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}


} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <server url> <anchor file> <password> run|check|limit\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    const std::string password = argv[3];
    const std::string mode = argv[4];

    TestApplication& app = VelmorTest::crashChildApplication(argv[2], 5151);
    const ServerConfigPtr config = VelmorTest::crashChildServerConfig(app, url, true);

    // The session's own store: uploads are handed over through the
    // session's data store, so a store made beside it would never see them.
    const auto syncs = boost::make_shared<FormsCrashSyncs>();
    DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
    makers.syncController = [syncs](const DataStorePtr&) { return syncs; };
    DataStoreImpl::setMakers(makers);
    const ServerImplPtr session = VelmorTest::crashChildLogin(app, config, password, 60s);
    if (!session) {
        formsCrashPrint("no session");
        return 3;
    }
    if (!session->getDataStore() && !session->makeDataStoreAvailable()) {
        formsCrashPrint("no data store");
        return 3;
    }
    const auto store = boost::dynamic_pointer_cast<DataStoreImpl>(session->getDataStore());
    app.setDataStore(store);
    const auto localStore = boost::make_shared<LocalDataStoreImpl>();
    localStore->init();
    app.setLocalDataStore(localStore);
    installNodeActionMakers();

    const auto libraries = boost::dynamic_pointer_cast<SyncLibrariesImpl>(store->getSyncLibraries());
    const auto phase = boost::make_shared<SyncControllerRecorder>();
    WorkQueue::sharedInstance().performOnMainWorkerThread([libraries, phase] { libraries->sync(phase); });
    if (!VelmorTest::pumpMainLoopUntil([&] { return phase->count("librariesDone") == 1; }, 60s)) {
        formsCrashPrint("no libraries");
        return 4;
    }
    store->getNodeIndex()->writeNode(boost::make_shared<Node>(*NodeID::makeChannelNodeID(88),
                                                              JsonWrapper(std::string(R"({"name": "Submissions", )"
                                                                                      R"("nodeType": "FOLDER", "syncTime": 5})")),
                                                              session),
                                     NodeIndex::NoMetadataMerge(), true);

    const auto source = boost::dynamic_pointer_cast<FormsSourceImpl>(store->getFormsSource());
    const NodeIDPtr library = NodeID::makeFormLibraryNodeID(7);
    const NodeIDPtr instance = NodeID::makeFormInstanceNodeID(-777);

    if (mode == "check") {
        // The index may have lost writes that were not committed when the
        // process died; the backups restore device-made instances, as after
        // an index rebuild.
        source->rebuildFormIndex();
        try {
            formsCrashPrint("loaded " + source->loadInstanceData(library, instance));
        } catch (const Zyr::NotFoundException&) {
            formsCrashPrint("loaded none");
        }
        // The queue the restarted program would send from, read from disk.
        std::string queued = "none";
        for (const auto& item : store->getUploadQueue()->getUploadItems()) {
            const NodeIDPtr server = item->getServerSideNodeID();
            if (server && *server == *instance) {
                const NodeIDPtr folder = item->getParentNodeID();
                std::string copy;
                try {
                    copy = LocalStorage()
                               .openRead(item->getEnqueuedDataPath(), Zyr::Crypto::KeyType::BinaryData)
                               ->readToString();
                } catch (const std::exception& error) {
                    copy = std::string("unreadable copy: ") + error.what();
                }
                queued = (folder ? std::to_string(folder->getValue()) : std::string("null")) + " " + copy;
            }
        }
        formsCrashPrint("queued " + queued);

        std::fflush(nullptr);
        ::_exit(0);
    }

    source->makeLinkedFormInstance(library, {},
                                   R"({"id": "-777", "uuid": "c3a1f0de-7777-4c2b-9e51-0a1b2c3d4e5f", )"
                                   R"("formLibraryId": "7", "state": "submitted", "title": "Crash form", )"
                                   R"("filename": "Crash form"})");

    if (mode == "limit") {
        source->saveInstanceData(library, instance, "v1");
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            source->saveInstanceData(library, instance, std::string(64 * 1024, 'x'));
            formsCrashPrint("saved");
        } catch (...) {
            formsCrashPrint("threw");
        }
        formsCrashPrint("loaded " + source->loadInstanceData(library, instance));
        std::fflush(nullptr);
        ::_exit(0);
    }

    if (const char* at = std::getenv("FORMS_CRASH_AT")) {
        VelmorTest::armFileOperationCrash({source->getFormsFolder().string() + "/",
                                           (store->getBasePath() / UploadQueueImpl::FolderName).string() + "/",
                                           LocalDataFolders::getPolicyDataFolder().string() + "/"},
                                          std::atol(at));
    }
    formsCrashPrint("start save v1");
    source->saveInstanceData(library, instance, "v1");
    formsCrashPrint("returned save v1");
    formsCrashPrint("start save v2");
    source->saveInstanceData(library, instance, "v2");
    formsCrashPrint("returned save v2");
    formsCrashPrint("start submit v3");
    source->submitInstanceData(library, instance, "v3");
    formsCrashPrint("returned submit v3");
    VelmorTest::disarmFileOperationCrash();
    formsCrashPrint("done");
    std::fflush(nullptr);
    ::_exit(0);
}
