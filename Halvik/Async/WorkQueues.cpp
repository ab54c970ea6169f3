/*
 * Gives access to the shared queues and offers short ways to post to them. Each accessor fills a
 * function-local static through keep() on its first call and returns the same reference from then
 * on, while make() goes to the platform factory every time.
 */
#include "Halvik/Async/WorkQueues.h"

#include "Halvik/Async/CurrentThreadQueue.h"
#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Async/NoExceptions.h"
#include "Halvik/Platform/Platform.h"

namespace Halvik {

namespace {
// Never destroyed: worker threads may still use a queue while the process exits.
const std::shared_ptr<WorkQueue>& keep(std::shared_ptr<WorkQueue> queue)
{
    return *new std::shared_ptr<WorkQueue>(std::move(queue));
}
} // namespace

const std::shared_ptr<WorkQueue>& WorkQueues::Main()
{
    // The static is only a reference, so nothing is destroyed at exit; the shared_ptr it names
    // stays on the heap.
    static const std::shared_ptr<WorkQueue>& queue = keep(Platform::Factory().makeMainWorkQueue());
    return queue;
}

const std::shared_ptr<WorkQueue>& WorkQueues::CurrentThread()
{
    static const std::shared_ptr<WorkQueue>& queue = keep(std::make_shared<CurrentThreadQueue>());
    return queue;
}

const std::shared_ptr<WorkQueue>& WorkQueues::Background()
{
    static const std::shared_ptr<WorkQueue>& queue = keep(make("Background", 8));
    return queue;
}

const std::shared_ptr<WorkQueue>& WorkQueues::Sequential()
{
    static const std::shared_ptr<WorkQueue>& queue = keep(make("Sequential", 1));
    return queue;
}

// Nothing is cached or looked up by name: two calls with the same name ask the factory twice, and
// the caller owns what it gets.
std::shared_ptr<WorkQueue> WorkQueues::make(const std::string& name, int threadCount)
{
    return Platform::Factory().makeWorkQueue(name, threadCount);
}

void runInBackground(WorkQueue::Task task)
{
    WorkQueues::Background()->perform(std::move(task));
}

void runOnMain(WorkQueue::Task task)
{
    WorkQueues::Main()->perform(std::move(task));
}

void runNowOrOnMain(WorkQueue::Task task)
{
    // On the main thread the task has finished when this returns and may overtake tasks already
    // waiting in the main queue. From other threads it takes its turn there.
    if (isMainThread()) {
        // The direct call bypasses the queue and its guard, so the task is wrapped here instead.
        swallowPlatformExceptions(task);
    } else {
        WorkQueues::Main()->perform(std::move(task));
    }
}

bool isMainThread()
{
    return MainRunLoop::isMainThread();
}

} // namespace Halvik
