/*
 * Tests the named work queues and the current-thread queue: names and concurrency, running order,
 * priorities, delivery on the main thread, and shutdown with restart. The named queues outlive a
 * single test, so the tests that post to them wait for their tasks before the captured locals go
 * out of scope. Latches and blocking tasks hold a queue in a known state, so that the checks do
 * not depend on timing.
 */
#include "Halvik/Async/CurrentThreadQueue.h"
#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Async/VelmorDocsWorkQueues.h"
#include "Halvik/Async/WorkQueues.h"
#include "Halvik/iOS/PlatformIOS/WorkQueueIOS.h"
#include "TestSupport/BlockingTasks.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Halvik;

namespace {
const OperationQueue& operationQueueOf(const std::shared_ptr<WorkQueue>& queue)
{
    // The name and the concurrency limit are read from the OperationQueue, which is reached
    // through the iOS type.
    auto ios = std::dynamic_pointer_cast<WorkQueueIOS>(queue);
    EXPECT_TRUE(ios);
    return *ios->operationQueue();
}
} // namespace

TEST(WorkQueues, NamedQueuesAndTheirConcurrency)
{
    struct Case {
        const std::shared_ptr<WorkQueue>& queue;
        const char* name;
        int threads;
    };
    const Case cases[] = {
        {WorkQueues::Background(), "Background", 8},
        {WorkQueues::Sequential(), "Sequential", 1},
        {VelmorDocsWorkQueues::mainWorkerQueue(), "MainWorkerQueue", 1},
        {VelmorDocsWorkQueues::indexUpdateQueue(), "IndexUpdateQueue", 5},
        {WorkQueues::Main(), "Main", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(operationQueueOf(c.queue).name(), c.name);
        EXPECT_EQ(operationQueueOf(c.queue).maxConcurrentOperationCount(), c.threads) << c.name;
    }
    EXPECT_TRUE(operationQueueOf(WorkQueues::Main()).isMainQueue());
    // Equal addresses show that the accessor hands out the same shared_ptr on both calls, not a
    // copy of it.
    EXPECT_EQ(&WorkQueues::Background(), &WorkQueues::Background());
    // The temporary queue lives until the end of the full expression, long enough for the
    // reference taken from it.
    EXPECT_EQ(operationQueueOf(WorkQueues::make("Mine")).maxConcurrentOperationCount(), 1);
    EXPECT_EQ(operationQueueOf(WorkQueues::make()).name(), "Unnamed Queue");
}

// Nine tasks meet a limit of 8, so the ninth can start only once one of the first eight has ended.
TEST(WorkQueues, BackgroundRunsEightAtOnceAndTheNinthWhenOneIsReleased)
{
    auto& background = WorkQueues::Background();
    VelmorTest::BlockingTasks tasks;
    for (int i = 0; i < 9; ++i) {
        background->perform(tasks.make());
    }
    ASSERT_TRUE(tasks.waitUntilStarted(8));
    // Waiting tasks count too: 8 running and 1 waiting give 9.
    EXPECT_EQ(background->count(), 9);
    EXPECT_EQ(tasks.started(), 8);
    // One task ends and its slot goes to the ninth; the later release(8) frees the rest, 1 + 8 =
    // 9.
    tasks.release();
    ASSERT_TRUE(tasks.waitUntilStarted(9));
    tasks.release(8);
    ASSERT_TRUE(VelmorTest::drainQueues({background}));
}

TEST(WorkQueues, SerialQueuesRunInPostingOrder)
{
    for (const auto* queue : {&WorkQueues::Sequential(), &VelmorDocsWorkQueues::mainWorkerQueue()}) {
        std::vector<int> order;
        std::mutex mutex;
        // Counts the tasks inside the body at this moment; a value above 1 means that two ran at
        // once.
        std::atomic<int> running{0};
        std::atomic<bool> overlapped{false};
        for (int i = 0; i < 50; ++i) {
            (*queue)->perform([&, i] {
                overlapped = overlapped || ++running > 1;
                {
                    // The lock keeps the vector intact even if the queue fails to be serial, so
                    // that such a failure shows as a wrong result and not as a data race.
                    std::lock_guard<std::mutex> lock(mutex);
                    order.push_back(i);
                }
                --running;
            });
        }
        ASSERT_TRUE(VelmorTest::drainQueues({*queue}));
        // Stops the test on a wrong size, since the loop below would index past the end of a
        // shorter vector.
        ASSERT_EQ(order.size(), 50u);
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(order[i], i);
        }
        EXPECT_FALSE(overlapped.load());
    }
}

TEST(WorkQueues, VeryHighOvertakesQueuedNormalTasksOnASaturatedQueue)
{
    auto queue = std::dynamic_pointer_cast<WorkQueueIOS>(VelmorDocsWorkQueues::mainWorkerQueue());
    ASSERT_TRUE(queue);
    std::latch started(1);
    std::latch release(1);
    std::vector<std::string> order;
    std::mutex mutex;
    auto record = [&](std::string name) {
        // The name is captured by value because the parameter is gone when the task runs; the
        // mutex and the vector belong to the test and stay captured by reference.
        return [&, name] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(name);
        };
    };
    queue->perform([&] {
        started.count_down();
        release.wait();
    });
    // The blocker must hold the queue's only slot before anything else is posted, or a later task
    // could start before the others are there to compete with it.
    started.wait();
    queue->perform(record("normal 1"));
    queue->perform(WorkQueuePriority::veryLow, record("veryLow"));
    queue->perform(record("normal 2"));
    queue->perform(WorkQueuePriority::veryHigh, record("veryHigh"));
    release.count_down();
    ASSERT_TRUE(VelmorTest::drainQueues({queue}));
    // Priority decides first, and posting order decides among equals: veryLow was posted second
    // and yet runs last.
    EXPECT_EQ(order, (std::vector<std::string>{"veryHigh", "normal 1", "normal 2", "veryLow"}));
}

TEST(WorkQueues, MainTasksRunOnlyWhenTheLoopTurnsOnTheMainThread)
{
    std::atomic<int> ran{0};
    std::atomic<bool> onMain{true};
    auto task = [&] {
        onMain = onMain && isMainThread() && WorkQueues::Main()->isCurrentlyRunningOnThisQueue();
        ++ran;
    };
    runOnMain(task);
    std::thread([&] { WorkQueues::Main()->perform(task); }).join();
    runInBackground([&] { runNowOrOnMain(task); });
    // The background task posts in its own time, so the test waits for all three; a count of 3
    // with none run shows that posting alone runs nothing.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return WorkQueues::Main()->count() == 3; }));
    EXPECT_EQ(ran.load(), 0);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return ran.load() == 3; }));
    EXPECT_TRUE(onMain.load());
    EXPECT_FALSE(WorkQueues::Background()->isCurrentlyRunningOnThisQueue());
}

TEST(WorkQueues, RunNowOrOnMainRunsAtOnceOnTheMainThread)
{
    VelmorTest::HalvikLogCapture capture;
    bool ran = false;
    runNowOrOnMain([&] { ran = true; });
    EXPECT_TRUE(ran);
    // The exception ends up in the log and does not reach the caller, where it would fail the
    // test.
    runNowOrOnMain([] { throw std::runtime_error("main failure"); });
    EXPECT_EQ(capture.matching("Unexpected platform or core exception running task: main failure").size(), 1u);
}

TEST(CurrentThreadQueue, RunsInlineAndHoldsNothing)
{
    VelmorTest::HalvikLogCapture capture;
    auto& queue = WorkQueues::CurrentThread();
    bool ran = false;
    queue->suspend();
    queue->shutdownAndWait();
    // Neither the suspend nor the shutdown before it keeps this task from running.
    queue->perform([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(queue->count(), 0);
    EXPECT_TRUE(queue->isCurrentlyRunningOnThisQueue());
    queue->perform([] { throw std::runtime_error("inline"); });
    EXPECT_EQ(capture.matching("running task: inline").size(), 1u);
}

TEST(VelmorDocsWorkQueues, ShutdownAndRestartDrainsTheWorkerQueuesAndLeavesMain)
{
    VelmorTest::HalvikLogCapture capture;
    Log::traceEnabled = true;
    auto& sequential = WorkQueues::Sequential();
    std::latch started(1);
    std::latch release(1);
    std::atomic<bool> runningFinished{false};
    std::atomic<bool> droppedRan{false};
    std::atomic<bool> afterRan{false};
    std::atomic<bool> mainRan{false};
    // Holds the only slot of the sequential queue, so the next task is still waiting when the
    // shutdown comes.
    sequential->perform([&] {
        started.count_down();
        release.wait();
        runningFinished = true;
    });
    started.wait();
    sequential->perform([&] { droppedRan = true; });
    // Suspended because a free slot would let the task run before the shutdown could drop it.
    VelmorDocsWorkQueues::indexUpdateQueue()->suspend();
    VelmorDocsWorkQueues::indexUpdateQueue()->perform([&] { droppedRan = true; });
    runOnMain([&] { mainRan = true; });

    std::atomic<bool> returned{false};
    // The shutdown waits for the running task, which waits for the latch that this thread opens;
    // called here directly, it would block for good.
    std::thread caller([&] {
        VelmorDocsWorkQueues::shutdownAndRestart();
        returned = true;
    });
    // The count falls from 2 to 1 when the waiting task is dropped, while the running one still
    // counts.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return sequential->count() == 1; }));
    EXPECT_FALSE(returned.load());
    release.count_down();
    caller.join();
    EXPECT_TRUE(runningFinished.load());

    // A task left over in this queue would now get its chance to run, which gives the droppedRan
    // check its force.
    VelmorDocsWorkQueues::indexUpdateQueue()->unsuspend();
    sequential->perform([&] { afterRan = true; });
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_TRUE(afterRan.load());
    EXPECT_FALSE(droppedRan.load());
    EXPECT_TRUE(mainRan.load()) << "the main queue is not touched";
    EXPECT_EQ(capture.matching("VelmorDocsWorkQueues.shutdownAndRestart calling shutdownAndWait").size(), 1u);
    EXPECT_EQ(capture.matching("VelmorDocsWorkQueues.shutdownAndRestart restarting").size(), 1u);
}
