/*
 * Pins down how an operation queue starts, counts and cancels its work, and when its threads come
 * and go. To make this predictable, tests suspend the queue or block its running operations, let
 * further ones pile up, and check the counts before letting go. What the operations wrote is read
 * after waiting for them to finish. The main queue differs in that its operations run on the main
 * thread as the test pumps the loop.
 */
#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Async/OperationQueue.h"
#include "TestSupport/BlockingTasks.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Halvik;

TEST(OperationQueue, ThreadsCarryTheNameAndKnowTheirQueue)
{
    auto queue = OperationQueue::make("IndexUpdateQueue", 2);
    std::string threadName;
    OperationQueue* seen = nullptr;
    queue->addOperationAndWait([&] {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        threadName = name;
        seen = OperationQueue::current();
    });
    // The name has 16 characters, so its last letter is cut off.
    EXPECT_EQ(threadName, "IndexUpdateQueu") << "the system keeps 15 characters";
    EXPECT_EQ(seen, queue.get());
    EXPECT_EQ(OperationQueue::current(), OperationQueue::main().get()) << "the test body runs on the main thread";
    // Starts as a real queue, so the null checked below must have been written by the thread.
    OperationQueue* elsewhere = queue.get();
    std::thread([&] { elsewhere = OperationQueue::current(); }).join();
    EXPECT_EQ(elsewhere, nullptr);
}

TEST(OperationQueue, WaitingOperationsStartByPriorityThenPostingOrder)
{
    auto queue = OperationQueue::make("Ordered", 1);
    // Holds the queue until all five operations wait. Otherwise the single thread could start "n1"
    // before those of higher priority are added.
    queue->setSuspended(true);
    std::vector<std::string> order;
    std::mutex mutex;
    auto record = [&](std::string name) {
        return [&, name] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(name);
        };
    };
    queue->addOperation(record("n1"), 0);
    queue->addOperation(record("low"), -8);
    queue->addOperation(record("n2"), 0);
    queue->addOperation(record("high"), 8);
    queue->addOperation(record("h4"), 4);
    EXPECT_EQ(queue->operationCount(), 5);
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    // The priorities run 8, 4, 0, 0, -8, and the two at 0 keep their posting order.
    EXPECT_EQ(order, (std::vector<std::string>{"high", "h4", "n1", "n2", "low"}));
    EXPECT_EQ(queue->operationCount(), 0);
}

TEST(OperationQueue, CountsRunningAndWaitingAndCancelsOnlyWaiting)
{
    auto queue = OperationQueue::make("Counted", 1);
    std::latch started(1);
    std::latch release(1);
    std::atomic<int> ran{0};
    queue->addOperation([&] {
        started.count_down();
        release.wait();
        ++ran;
    });
    // Makes sure that the first operation is running and no longer waiting, so cancelling cannot
    // remove it. The count is then 3, one running and two waiting, and drops to 1.
    started.wait();
    queue->addOperation([&] { ++ran; });
    queue->addOperation([&] { ++ran; });
    EXPECT_EQ(queue->operationCount(), 3);
    queue->cancelAllOperations();
    EXPECT_EQ(queue->operationCount(), 1) << "the running one is still counted";
    release.count_down();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 1);
}

TEST(OperationQueue, MaximumConcurrencyHoldsTheRest)
{
    auto queue = OperationQueue::make("Pool", 3);
    VelmorTest::BlockingTasks tasks;
    for (int i = 0; i < 4; ++i) {
        queue->addOperation(tasks.make());
    }
    ASSERT_TRUE(tasks.waitUntilStarted(3));
    EXPECT_EQ(queue->threadCount(), 3);
    EXPECT_EQ(tasks.started(), 3);
    // One finished task frees a slot for the fourth. The three still blocked must be released as
    // well, or the wait at the end would never return.
    tasks.release();
    ASSERT_TRUE(tasks.waitUntilStarted(4));
    tasks.release(3);
    queue->waitUntilAllOperationsAreFinished();
}

TEST(OperationQueue, IdleThreadsExit)
{
    auto queue = OperationQueue::make("Idle", 2);
    queue->addOperationAndWait([] {});
    // The limit is two threads, but a single operation caused only one to be made.
    EXPECT_EQ(queue->threadCount(), 1);
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return queue->threadCount() == 0; }));
    std::atomic<bool> ran{false};
    queue->addOperationAndWait([&] { ran = true; });
    EXPECT_TRUE(ran.load()) << "a new thread is made on demand";
}

TEST(OperationQueue, CancelledOperationReleasesItsWaiter)
{
    auto queue = OperationQueue::make("Held", 1);
    queue->setSuspended(true);
    std::atomic<bool> ran{false};
    // The call blocks until its operation is done or cancelled, so it needs a thread of its own.
    std::thread waiter([&] { queue->addOperationAndWait([&] { ran = true; }); });
    // Cancelling before the operation is queued would find nothing to cancel, and the waiter would
    // then hang on the suspended queue.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return queue->operationCount() == 1; }));
    queue->cancelAllOperations();
    waiter.join();
    queue->setSuspended(false);
    EXPECT_FALSE(ran.load());
}

TEST(OperationQueue, MainQueueRunsOnTheMainThreadOnePerLoopTurn)
{
    auto& main = OperationQueue::main();
    std::vector<int> order;
    std::atomic<bool> onMain{true};
    std::thread([&] {
        for (int i = 0; i < 3; ++i) {
            main->addOperation([&, i] {
                onMain = onMain && MainRunLoop::isMainThread() && OperationQueue::current() == main.get();
                order.push_back(i);
            });
        }
    }).join();
    // The adding thread has been joined and the loop has not turned, so all three are still
    // waiting.
    EXPECT_EQ(main->operationCount(), 3);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onMain.load());
    EXPECT_EQ(main->operationCount(), 0);
}
