// VelmorDocs program entry point. The initial thread is the main thread: it
// runs the main loop, which carries the main queue and delayed work. Start-up
// makes the platform factory and the named queues before any concurrent use,
// hands the first piece of work to the main worker queue and comes back to
// the main thread before the loop ends.

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Async/VelmorDocsWorkQueues.h"
#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Platform/Platform.h"
#include "Halvik/Util/Log.h"

namespace {

void makeQueues()
{
    Halvik::Platform::Factory();
    Halvik::WorkQueues::Main();
    Halvik::WorkQueues::Background();
    Halvik::WorkQueues::Sequential();
    Halvik::VelmorDocsWorkQueues::mainWorkerQueue();
    Halvik::VelmorDocsWorkQueues::indexUpdateQueue();
}

void startUp()
{
    Halvik::VelmorDocsWorkQueues::mainWorkerQueue()->perform([] {
        Halvik::Log::debug("Start-up running on the main worker queue");
        Halvik::WorkQueues::Main()->perform([] {
            Halvik::Log::debug("Start-up back on the main thread");
            Halvik::MainRunLoop::shared().stop();
        });
    });
}

} // namespace

int main()
{
    Halvik::MainRunLoop::bindToCurrentThread();
    makeQueues();
    Halvik::Log::debug("VelmorDocs starting");
    startUp();
    Halvik::MainRunLoop::shared().run();
    Halvik::Log::debug("VelmorDocs stopped");
    return 0;
}
