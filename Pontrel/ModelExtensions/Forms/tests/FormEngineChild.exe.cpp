// A helper of the forms engines' crash tests: unpacks an archive or copies a
// folder into an Engines folder as the engine manager does, then prints
// "done". With a size limit, files may not grow past it (as on a full disk)
// and a failure prints "failed <why>"; with a countdown, the process ends
// itself (status 77) at that write, rename or delete below the Engines folder.
//
//   pontrel_form_engine_child unpack <archive> <engines> <name> <size limit>
//   pontrel_form_engine_child copy <source folder> <engines> <name> <countdown>

#include "Pontrel/ModelExtensions/Forms/FormEnginePackage.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/InteropInit.h"

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Platform/RunningInUnitTests.h"
#include "Halvik/Util/BaseError.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/CrashHook/FileOperationCrash.h"
#include "TestSupport/FileSizeLimit.h"
#include "TestSupport/MainLoopHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s unpack|copy <from> <engines> <name> <size limit|countdown>\n", argv[0]);
        return 2;
    }
    Halvik::MainRunLoop::bindToCurrentThread();
    Halvik::setRunningInUnitTests(true);
    WorkQueue::sharedInstance();
    EventBus::sharedInstance();
    VelmorTest::TestApplication::instance();
    Pontrel::InteropInit::load();
    Pontrel::ApplicationServices::instance();
    // The services' start-up work runs in the background; it ends before the
    // process does, whose exit would tear the bridge down under it.
    VelmorTest::drainNamedQueues();

    const std::string mode = argv[1];
    const std::string engines = argv[3];
    const long number = std::atol(argv[5]);
    try {
        if (mode == "unpack") {
            const VelmorTest::FileSizeLimit limit(static_cast<rlim_t>(number));
            if (!limit.ok()) {
                std::printf("failed no size limit\n");
                return 3;
            }
            Pontrel::FormEnginePackage::unpack(argv[2], engines, argv[4]);
        } else {
            VelmorTest::armFileOperationCrash(engines + "/", number);
            Pontrel::FormEnginePackage::copyFolder(argv[2], engines, argv[4]);
            VelmorTest::disarmFileOperationCrash();
        }
    } catch (...) {
        std::printf("failed %s\n", Halvik::errorDescription(std::current_exception()).c_str());
        std::fflush(stdout);
        return 1;
    }
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}
