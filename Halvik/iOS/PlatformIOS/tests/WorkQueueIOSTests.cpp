/*
 * Exercises the work queue: holding tasks back, dropping them on shutdown, restarting, and
 * carrying on after a task throws. Tasks run away from the test thread, so latches fix the order
 * of events and atomics carry the results back. Several tests create the queue with 1, so that a
 * running task keeps the next one waiting. A check that a task did not run comes after a wait that
 * would have let it run.
 */
#include "Halvik/iOS/PlatformIOS/WorkQueueIOS.h"
#include "Halvik/Util/BaseError.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Halvik;

// These are the raw values of Foundation's NSOperationQueuePriority.
TEST(WorkQueuePriority, OperationPriorities)
{
    EXPECT_EQ(operationPriority(WorkQueuePriority::veryLow), -8);
    EXPECT_EQ(operationPriority(WorkQueuePriority::low), -4);
    EXPECT_EQ(operationPriority(WorkQueuePriority::normal), 0);
    EXPECT_EQ(operationPriority(WorkQueuePriority::high), 4);
    EXPECT_EQ(operationPriority(WorkQueuePriority::veryHigh), 8);
}

TEST(WorkQueueIOS, SuspendHoldsNewTasksUntilUnsuspend)
{
    WorkQueueIOS queue("Held", 2);
    queue.suspend();
    std::atomic<bool> ran{false};
    queue.perform([&] { ran = true; });
    // count() includes tasks that are held and have not started.
    EXPECT_EQ(queue.count(), 1);
    EXPECT_FALSE(ran.load());
    queue.unsuspend();
    queue.waitUntilAllTasksAreFinished();
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(queue.count(), 0);
}

TEST(WorkQueueIOS, ShutdownAndWaitDropsQueuedAndWaitsForRunning)
{
    WorkQueueIOS queue("Draining", 1);
    // started shows that the first task occupies the queue before the second is posted; release
    // keeps it there until the test has seen the second one dropped.
    std::latch started(1);
    std::latch release(1);
    std::vector<std::string> events;
    std::mutex mutex;
    // Called from a queue task and from the shutter thread, hence the mutex.
    auto note = [&](const char* e) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    };
    queue.perform([&] {
        started.count_down();
        release.wait();
        note("running task ends");
    });
    started.wait();
    queue.perform([&] { note("queued task ran"); });

    // shutdownAndWait blocks until the running task ends, and that task waits for release. Called
    // on the test thread, it would never return.
    std::thread shutter([&] {
        queue.shutdownAndWait();
        note("shutdownAndWait returned");
    });
    // The queued task is dropped at once; only the running one is left.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return queue.isShutdown() && queue.count() == 1; }));
    release.count_down();
    shutter.join();
    EXPECT_EQ(events, (std::vector<std::string>{"running task ends", "shutdownAndWait returned"}));
}

TEST(WorkQueueIOS, TasksPostedWhileShutDownAreLostAndAfterRestartRun)
{
    VelmorTest::HalvikLogCapture capture;
    WorkQueueIOS queue("Restarted", 1);
    queue.shutdownAndWait();
    std::atomic<bool> before{false};
    std::atomic<bool> after{false};
    queue.perform([&] { before = true; });
    // The task is refused at once and not kept for the restart.
    EXPECT_EQ(queue.count(), 0);
    queue.restart();
    EXPECT_FALSE(queue.isShutdown());
    queue.perform([&] { after = true; });
    queue.waitUntilAllTasksAreFinished();
    EXPECT_TRUE(after.load());
    EXPECT_FALSE(before.load());
    EXPECT_TRUE(capture.lines().empty()) << "a dropped task is dropped without a word";
}

TEST(WorkQueueIOS, ShutdownFromItsOwnTaskReturnsAtOnceAndStillCancels)
{
    auto queue = std::make_shared<WorkQueueIOS>("SelfShutdown", 1);
    std::latch done(1);
    std::atomic<bool> queuedRan{false};
    std::atomic<bool> onQueue{false};
    queue->perform([&] {
        onQueue = queue->isCurrentlyRunningOnThisQueue();
        // Has to wait behind the task that posts it, so it is still queued when the shutdown
        // comes.
        queue->perform([&] { queuedRan = true; });
        // Waiting here for the running task would mean waiting for itself, so the call must return
        // while this task is still going.
        queue->shutdownAndWait();
        done.count_down();
    });
    done.wait();
    // done is counted down inside the task, so the queue is drained as well; a queued task that
    // had survived the shutdown would have run by the time of the checks.
    queue->waitUntilAllTasksAreFinished();
    EXPECT_TRUE(onQueue.load());
    EXPECT_FALSE(queuedRan.load());
    EXPECT_FALSE(queue->isCurrentlyRunningOnThisQueue());
}

TEST(WorkQueueIOS, NoTaskStartsAfterShutdownAndWaitReturns)
{
    // Posters race the shutdown; whatever they post after it has begun must
    // be dropped, never run once shutdownAndWait has returned.
    for (int round = 0; round < 50; ++round) {
        WorkQueueIOS queue("Raced", 2);
        std::atomic<int> started{0};
        std::atomic<bool> stopPosting{false};
        std::vector<std::thread> posters;
        for (int p = 0; p < 3; ++p) {
            posters.emplace_back([&] {
                while (!stopPosting) {
                    queue.perform([&] { ++started; });
                }
            });
        }
        // Makes sure that the shutdown meets a queue already at work, with posters still adding to
        // it.
        ASSERT_TRUE(VelmorTest::waitUntil([&] { return started.load() > 0; }));
        queue.shutdownAndWait();
        // Taken right after the return, while the posters are still posting: any later rise means
        // that a task started too late.
        int atShutdown = started.load();
        EXPECT_EQ(queue.count(), 0);
        stopPosting = true;
        // The posters hold the queue by reference, so they must end before it is destroyed at the
        // end of the round.
        for (auto& t : posters) {
            t.join();
        }
        queue.waitUntilAllTasksAreFinished();
        ASSERT_EQ(started.load(), atShutdown) << "round " << round;
    }
}

TEST(WorkQueueIOS, FailingTaskIsLoggedAndTheNextRuns)
{
    VelmorTest::HalvikLogCapture capture;
    WorkQueueIOS queue("Failing", 1);
    std::atomic<bool> nextRan{false};
    // Three kinds of exception: the library's own, a standard one, and an int that is no exception
    // class. Each must leave the queue able to run the next task.
    queue.perform([] { throw BaseError("bad input"); });
    queue.perform([] { throw std::runtime_error("boom"); });
    queue.perform([] { throw 42; });
    queue.perform([&] { nextRan = true; });
    queue.waitUntilAllTasksAreFinished();
    EXPECT_TRUE(nextRan.load());

    struct Case {
        const char* text;
    };
    // BaseError has its own wording. The int carries no message, so its line ends in the fixed
    // word CoreException.
    const Case cases[] = {
        {"Unexpected exception running task: bad input"},
        {"Unexpected platform or core exception running task: boom"},
        {"Unexpected platform or core exception running task: CoreException"},
    };
    for (const auto& c : cases) {
        auto lines = capture.matching(c.text);
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_EQ(lines[0].level, ErrorLevel::warn);
        EXPECT_EQ(lines[0].message.rfind("[swallowPlatformExceptions():", 0), 0u) << lines[0].message;
        // The exception shows only in the message text; no error object comes with the line.
        EXPECT_FALSE(lines[0].error);
    }
}
