// A process that moves a file into the local document store, for the crash
// test of the move: through the crash hook it ends with exit status 77 at the
// Nth write to a regular file, rename or delete below the documents folder,
// the storage gateway's temporary folder or the source's folder, when N is
// given. The store encrypts (a server policy allowing device encryption)
// with seeded keys, the same in every run; the data folders follow
// XDG_DATA_HOME.
//
//   local_move_crash_child move <source file> <N>
//     prints "moved" when the move returned a node, "refused" when it did not
//   local_move_crash_child list
//     prints "listed <title> <SHA-1 of its data>" for each local node whose
//     data reads back

#include "Halvik/Platform/RunningInUnitTests.h"
#include "Halvik/Util/SystemLog.h"
#include "Keldar/Data/LocalDataFolders.h"
#include "Keldar/Data/LocalDataStoreImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/tests/IndexTestSupport.h"
#include "Keldar/Data/tests/LocalDataTestSetup.h"
#include "Keldar/tests/TestApplication.h"
#include "Keldar/tests/TestKeySettings.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/CrashHook/FileOperationCrash.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!(mode == "move" && argc == 4) && !(mode == "list" && argc == 2)) {
        std::fprintf(stderr, "usage: %s move <source file> <N> | list\n", argv[0]);
        return 2;
    }
    Halvik::SystemLog::setSilenced(true);
    Halvik::setRunningInUnitTests(true);
    boost::filesystem::create_directories(DataPaths::getConfigPath());
    VelmorTest::useTestKeySettings(DataPaths::getConfigPath());
    WorkQueue::sharedInstance();
    VelmorTest::TestApplication::instance().setKeyList(boost::make_shared<VelmorTest::SeededKeyList>(5151));
    VelmorTest::useServerPolicy(true, true);
    const auto store = boost::make_shared<LocalDataStoreImpl>();
    store->init();
    if (mode == "move") {
        const boost::filesystem::path source(argv[2]);
        VelmorTest::armFileOperationCrash({DataPaths::getDocumentPath().string() + "/",
                                           LocalStorage::makeTempPath().parent_path().string() + "/",
                                           source.parent_path().string() + "/"},
                                          std::stol(argv[3]));
        const NodePtr node = store->moveFileIntoLocalStore(source, "application/pdf");
        VelmorTest::disarmFileOperationCrash();
        std::printf(node ? "moved\n" : "refused\n");
    } else {
        const NodeIDListPtr children = store->listChildrenFor(LocalDataStoreImpl::localFileRootID());
        for (const NodeIDPtr& id : *children) {
            const NodePtr node = store->getNode(*id);
            if (!node) {
                continue;
            }
            try {
                const InputStreamPtr data
                    = LocalStorage().openRead(store->pathToNodeData(node), LocalDataFolders::getBinaryDataKey());
                const std::string hash = LocalStorage::hashOfStream(data->get());
                std::printf("listed %s %s\n", node->getTitle().c_str(), hash.c_str());
            } catch (const LocalStorage::FileOpenError&) {
                // Listed without its data: not the document.
            }
        }
    }
    std::fflush(stdout);
    // The parent reads the files; the process's own teardown adds nothing.
    ::_exit(0);
}
