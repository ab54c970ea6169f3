// VelmorDocs program entry point. The initial thread is the main thread: it
// runs the main run loop, which carries the main queue, delayed work and
// the application's start-up and quit steps. SIGINT and SIGTERM are blocked
// before any other thread starts, so only the application's signal thread
// takes them and the program quits through its orderly shut-down.
//
// With a display the application runs the desktop interface's Qt loop, which
// turns the main run loop; without one it runs headless (sign-in and sync).

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Async/VelmorDocsWorkQueues.h"
#include "Halvik/Async/WorkQueues.h"
#include "Keldar/Application.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Application/AllocatorArenas.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Application/ApplicationOSX.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Application/TerminationSignals.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/PlatformWorkflows.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/QtRunLoop.h"
#include "Ostrum/Debug/Debug.h"
#include "Pontrel/application/InteropInit.h"

#include <boost/filesystem/operations.hpp>

int main(int argc, char** argv)
{
    // Before any thread allocates: freed memory stays in few arenas
    // (AllocatorArenas.h says why).
    AllocatorArenas::bound();
    TerminationSignals::blockInThisThread();
    Halvik::MainRunLoop::bindToCurrentThread();
    // The bridge first: every thread it starts inherits the blocked signals,
    // and the core's application it makes is only constructed (the makers
    // below are still in time for its start).
    Pontrel::InteropInit::load();
    // Recorded before anything can change it.
    boost::filesystem::initial_path();
    // Before the application is made: its workflow machine makes them.
    PlatformWorkflows::registerMakers();
    if (VelmorUi::displayAvailable()) {
        ApplicationOSX::setRunLoopHook(&VelmorUi::runQtLoop);
    }
    try {
        getApp()->main(argc, argv);
    } catch (...) {
        ZYR_LOG_EXCEPTION("Application", "Uncaught exception reached main");
        throw;
    }
    // The quit steps leave tasks of the worker queues running (a node file's
    // info record being written, say); the static objects they use must not
    // be destroyed under them, so the process ends only once they are over.
    for (const auto* queue : {&Halvik::WorkQueues::Background(), &Halvik::WorkQueues::Sequential(),
                              &Halvik::VelmorDocsWorkQueues::mainWorkerQueue(),
                              &Halvik::VelmorDocsWorkQueues::indexUpdateQueue()}) {
        (*queue)->shutdownAndWait();
    }
    const auto* platform = dynamic_cast<const ApplicationOSX*>(getApp());
    return platform ? platform->exitStatus() : 0;
}
