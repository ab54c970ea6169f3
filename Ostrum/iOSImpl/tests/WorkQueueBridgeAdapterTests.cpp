/*
 * Drives the shared WorkQueue instance and checks on which queue and thread its tasks run, in what
 * order, and what becomes of them when they throw or when the queues are suspended or restarted.
 * The adapter and the Halvik queues beneath it are shared by the tests, so a test that suspends a
 * queue must leave it running for the next one. Tasks capture locals of the test by reference, so
 * a test has to wait for them before it returns. The test body occupies the main thread, so a
 * main-queue task runs only while the test turns the main loop; a worker task needs just a wait.
 */
#include "Ostrum/iOSImpl/WorkQueueBridgeAdapter.h"

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Async/VelmorDocsWorkQueues.h"
#include "Halvik/Async/WorkQueues.h"
#include "Halvik/iOS/PlatformIOS/WorkQueueIOS.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Halvik::VelmorDocsWorkQueues;
using Halvik::WorkQueues;
using namespace std::chrono_literals;

namespace {

// Where a task found itself running.
struct Place {
    std::string queue; // the named queue it ran on, or "" for none
    bool mainThread = false;
    std::thread::id thread;
};

// Asks each listed queue whether the calling code is running on it, so it must be called from
// inside the task under test. When no queue answers yes, the name stays empty, which is how a task
// on an unlisted thread shows up.
Place currentPlace()
{
    const std::pair<const char*, const std::shared_ptr<Halvik::WorkQueue>*> queues[] = {
        {"Main", &WorkQueues::Main()},
        {"Background", &WorkQueues::Background()},
        {"Sequential", &WorkQueues::Sequential()},
        {"MainWorkerQueue", &VelmorDocsWorkQueues::mainWorkerQueue()},
        {"IndexUpdateQueue", &VelmorDocsWorkQueues::indexUpdateQueue()},
    };
    Place place;
    for (const auto& [name, queue] : queues) {
        if ((*queue)->isCurrentlyRunningOnThisQueue()) {
            place.queue = name;
        }
    }
    place.mainThread = Halvik::MainRunLoop::isMainThread();
    place.thread = std::this_thread::get_id();
    return place;
}

// Reads the flag from the underlying operation queue. The cast result is used unchecked, so the
// argument must really be a WorkQueueIOS.
bool isSuspended(const std::shared_ptr<Halvik::WorkQueue>& queue)
{
    return std::dynamic_pointer_cast<Halvik::WorkQueueIOS>(queue)->operationQueue()->isSuspended();
}

// The four named queues other than Main. The list is built on first use and holds shared pointers,
// so later calls see the same queue objects.
const std::vector<std::shared_ptr<Halvik::WorkQueue>>& workerQueues()
{
    static const std::vector<std::shared_ptr<Halvik::WorkQueue>> queues{
        WorkQueues::Background(), WorkQueues::Sequential(), VelmorDocsWorkQueues::mainWorkerQueue(),
        VelmorDocsWorkQueues::indexUpdateQueue()};
    return queues;
}

} // namespace

TEST(WorkQueueBridgeAdapter, SharedInstanceIsOneAdapter)
{
    WorkQueue& queue = WorkQueue::sharedInstance();
    // Casting the pointer, not the reference, turns a wrong type into a null and a failed
    // expectation instead of a std::bad_cast.
    EXPECT_NE(dynamic_cast<WorkQueueBridgeAdapter*>(&queue), nullptr);
    EXPECT_EQ(&WorkQueue::sharedInstance(), &queue);
    EXPECT_FALSE(queue.isShutdown());
}

TEST(WorkQueueBridgeAdapter, EachDispatchTypeRunsOnItsThread)
{
    struct Case {
        int type;
        std::string queue;
        bool mainThread;
    };
    // The types are raw integers cast to DispatchType, so values such as -1 can be tried too. Both
    // 7 and -1 end up on Background, just like 3, while 2 runs on none of the named queues and off
    // the main thread.
    const Case cases[] = {
        {1, "MainWorkerQueue", false}, {2, "", false},          {3, "Background", false}, {4, "Sequential", false},
        {5, "Main", true},             {7, "Background", false}, {-1, "Background", false},
    };
    WorkQueue& queue = WorkQueue::sharedInstance();
    for (const auto& c : cases) {
        std::mutex mutex;
        std::optional<Place> place;
        queue.perform(
            [&] {
                auto here = currentPlace();
                // The task may be on another thread, so the result is handed over under the same
                // mutex the wait below takes.
                std::lock_guard<std::mutex> lock(mutex);
                place = here;
            },
            static_cast<DispatchType>(c.type));
        // Pumping, not just waiting, is needed for type 5: its task can run only when this thread
        // turns the main loop.
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return place.has_value();
        })) << "type " << c.type;
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(place->queue, c.queue) << "type " << c.type;
        EXPECT_EQ(place->mainThread, c.mainThread) << "type " << c.type;
        // The main-thread case is left out because this test itself runs on the main thread, so
        // there the two ids are equal.
        if (!c.mainThread) {
            EXPECT_NE(place->thread, std::this_thread::get_id()) << "type " << c.type;
        }
    }

    // No lock and no wait here: the task has to finish on this thread before perform returns, or
    // the id would still be the default one.
    Place now;
    queue.perform([&] { now = currentPlace(); }, DispatchType::Now);
    EXPECT_EQ(now.thread, std::this_thread::get_id()) << "type 0 has run on the caller when perform returns";

    std::atomic<bool> indexed{false};
    // The task does the comparison itself, so on a wrong queue the flag stays false and the wait
    // below fails.
    queue.performIndexUpdate([&] { indexed = currentPlace().queue == "IndexUpdateQueue"; });
    EXPECT_TRUE(VelmorTest::waitUntil([&] { return indexed.load(); }));
}

TEST(WorkQueueBridgeAdapter, UIThreadTasksArePostedEvenFromTheMainThread)
{
    WorkQueue& queue = WorkQueue::sharedInstance();
    ASSERT_TRUE(queue.currentThreadIsUI());
    // Plain bools are enough, since both tasks run on this very thread.
    bool posted = false;
    bool now = false;
    queue.perform([&] { posted = true; }, DispatchType::UIThread);
    // The loop has not turned since the post, so a true value here would mean the task had run
    // inside perform.
    EXPECT_FALSE(posted);
    queue.performOnUIThreadOrNow([&] { now = true; });
    EXPECT_TRUE(now);
    EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return posted; }));

    // Starts as true so that only a real answer from the worker can make it false. The join puts
    // that write before the read.
    bool fromWorker = true;
    std::thread([&] { fromWorker = queue.currentThreadIsUI(); }).join();
    EXPECT_FALSE(fromWorker);
}

TEST(WorkQueueBridgeAdapter, MainWorkerTasksRunOneAtATimeInPostingOrder)
{
    WorkQueue& queue = WorkQueue::sharedInstance();
    constexpr int count = 40;
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    // Highest number of tasks seen inside the body together. Run one by one, each task raises
    // running from 0 to 1 and lowers it again, so this stays 1; two overlapping tasks would make
    // one of them read 2.
    std::atomic<int> mostAtOnce{0};
    for (int i = 0; i < count; ++i) {
        queue.perform(
            [&, i] {
                const int now = ++running;
                mostAtOnce = std::max(mostAtOnce.load(), now);
                std::this_thread::yield(); // widen the window for an overlap
                // Last touch of the test's frame under the lock the wait
                // reads: the test may return as soon as the count is full.
                std::lock_guard<std::mutex> lock(mutex);
                --running;
                order.push_back(i);
            },
            DispatchType::MainWorkerThread);
    }
    ASSERT_TRUE(VelmorTest::waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return order.size() == count;
    }));
    // Order is checked apart from overlap: a queue could run its tasks singly and still pick them
    // out of turn, which the peak count alone would not show.
    std::vector<int> expected(count);
    for (int i = 0; i < count; ++i) {
        expected[i] = i;
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(mostAtOnce.load(), 1);
}

TEST(WorkQueueBridgeAdapter, AThrowingTaskIsReportedOnceAndTheQueueGoesOn)
{
    using Post = std::function<void(WorkQueue&, const WorkQueue::Runnable&)>;
    struct Case {
        Post post;
        std::string message;
    };
    // Each entry pairs one way of posting with the text that its error report must begin with, so
    // a report that names the wrong thread fails.
    const Case cases[] = {
        {[](WorkQueue& q, const WorkQueue::Runnable& t) { q.performOnWorkerThread(t); },
         "Unexpected exception performing task on worker thread"},
        {[](WorkQueue& q, const WorkQueue::Runnable& t) { q.performOnUIThread(t); },
         "Unexpected exception performing task on UI thread"},
        {[](WorkQueue& q, const WorkQueue::Runnable& t) { q.performOnMainWorkerThread(t); },
         "Unexpected exception performing task on main worker thread"},
        {[](WorkQueue& q, const WorkQueue::Runnable& t) { q.performSequential(t); },
         "Unexpected exception performing task on sequential thread"},
        {[](WorkQueue& q, const WorkQueue::Runnable& t) { q.performIndexUpdate(t); },
         "Unexpected exception performing task on performIndexUpdate thread"},
    };
    WorkQueue& queue = WorkQueue::sharedInstance();
    for (const auto& c : cases) {
        // A new capture for each case, so that the count of one below does not include the reports
        // of earlier cases.
        VelmorTest::CoreLogCapture capture;
        std::atomic<bool> nextRan{false};
        c.post(queue, [] { throw std::runtime_error("disk on fire"); });
        // Posted the same way right after the throwing task: it runs only if the exception did not
        // take the queue down with it.
        c.post(queue, [&] { nextRan = true; });
        // Pools run both at once: the report may land after the next task.
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil(
            [&] { return nextRan.load() && !capture.onChannel("WorkQueue").empty(); }))
            << c.message;

        const auto entries = capture.onChannel("WorkQueue");
        ASSERT_EQ(entries.size(), 1u) << c.message;
        EXPECT_EQ(entries[0].level, "ERROR");
        // For a standard exception the message is followed by a colon and details, among them the
        // type name, the what() text and a location.
        const std::string prefix = c.message + ": ";
        EXPECT_EQ(entries[0].message.substr(0, prefix.size()), prefix);
        EXPECT_NE(entries[0].message.find("std::runtime_error"), std::string::npos) << entries[0].message;
        EXPECT_NE(entries[0].message.find("disk on fire"), std::string::npos);
        EXPECT_NE(entries[0].message.find("Caught location:"), std::string::npos);
    }

    // Anything that is not a standard exception gets the message alone.
    VelmorTest::CoreLogCapture capture;
    std::atomic<bool> thrown{false};
    // An int has no what() to report, so this takes the path for unknown exceptions.
    queue.performOnWorkerThread([&] {
        thrown = true;
        throw 42;
    });
    // The flag is set before the throw and the report comes after it, so the wait needs both
    // conditions.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return thrown && !capture.onChannel("WorkQueue").empty(); }));
    const auto entries = capture.onChannel("WorkQueue");
    ASSERT_EQ(entries.size(), 1u);
    // Only the first line is compared. Without a newline, find gives npos and substr returns the
    // whole message, so both forms are accepted.
    EXPECT_EQ(entries[0].message.substr(0, entries[0].message.find('\n')),
              "Unexpected exception performing task on worker thread");
}

TEST(WorkQueueBridgeAdapter, RepeatedSuspendsAreUndoneByOneResume)
{
    WorkQueue& queue = WorkQueue::sharedInstance();
    const auto& mainWorker = VelmorDocsWorkQueues::mainWorkerQueue();
    queue.suspendMainThreadWork();
    // Suspends do not add up: after two of them, the single resume below must be enough to set the
    // queue going.
    queue.suspendMainThreadWork();
    EXPECT_TRUE(isSuspended(mainWorker));
    std::atomic<bool> ran{false};
    // Posted while the queue is suspended, so it is held back and can run only after the resume.
    queue.performOnMainWorkerThread([&] { ran = true; });
    queue.resumeMainThreadWork();
    EXPECT_FALSE(isSuspended(mainWorker));
    EXPECT_TRUE(VelmorTest::waitUntil([&] { return ran.load(); }));
}

TEST(WorkQueueBridgeAdapter, ResumeWithoutSuspendLeavesTheQueueAlone)
{
    WorkQueue& queue = WorkQueue::sharedInstance();
    const auto& mainWorker = VelmorDocsWorkQueues::mainWorkerQueue();
    queue.resumeMainThreadWork();
    EXPECT_FALSE(isSuspended(mainWorker));

    // Made on the queue directly, so the adapter does not know of it and its own resume must not
    // lift it.
    mainWorker->suspend(); // someone else's suspension
    queue.resumeMainThreadWork();
    EXPECT_TRUE(isSuspended(mainWorker));
    // Has to be lifted directly as well, or main worker tasks of later tests would stay queued.
    mainWorker->unsuspend();
}

TEST(WorkQueueBridgeAdapter, YieldTurnsTheMainLoopUntilTheTimeOut)
{
    WorkQueue& queue = WorkQueue::sharedInstance();
    bool mainTaskRan = false;
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    // This thread is busy inside yieldUIThreadUntil until that returns, so the task can have run
    // by then only if the yield itself turned the main loop.
    queue.performOnUIThread([&] { mainTaskRan = true; });
    const bool result = queue.yieldUIThreadUntil(
        [&] {
            ++calls;
            return false;
        },
        250);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The predicate never turns true, so false here means that the time ran out.
    EXPECT_FALSE(result);
    EXPECT_TRUE(mainTaskRan) << "the main queue ran while the caller waited";
    EXPECT_GE(calls, 3); // about 0, 0.1, 0.2 and 0.3 s
    EXPECT_LE(calls, 4);
    EXPECT_GT(elapsed, 250ms);
    // A generous upper bound: it catches a yield that overshoots badly without failing on a slow
    // machine.
    EXPECT_LT(elapsed, 3s);
}

TEST(WorkQueueBridgeAdapter, YieldReturnsTrueAtTheCheckAfterThePredicateTurnsTrue)
{
    WorkQueue& queue = WorkQueue::sharedInstance();
    bool done = false;
    int calls = 0;
    queue.performOnUIThread([&] { done = true; }); // runs during the first turn of the loop
    EXPECT_TRUE(queue.yieldUIThreadUntil(
        [&] {
            ++calls;
            return done;
        },
        -1));
    // The first check comes before any turn of the loop and sees false; the turn then runs the
    // posted task, and the second check sees true. A count of 1 would mean the loop had turned
    // before the first check.
    EXPECT_EQ(calls, 2);
}

TEST(WorkQueueBridgeAdapter, YieldInsideAMainQueueTaskLetsLaterMainTasksRun)
{
    // As when a task on the main thread waits for the answer to a dialog.
    WorkQueue& queue = WorkQueue::sharedInstance();
    bool answered = false;
    // Stays empty until the yield returns, which tells "still waiting" apart from a returned
    // false.
    std::optional<bool> yielded;
    queue.performOnUIThread([&] {
        queue.performOnUIThread([&] { answered = true; });
        // The outer task is still running here, so the inner one has to start before the outer one
        // ends. If the main queue held it back until then, the predicate could never turn true.
        yielded = queue.yieldUIThreadUntil([&] { return answered; }, -1);
    });
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return yielded.has_value(); }));
    EXPECT_TRUE(*yielded);
}

TEST(WorkQueueBridgeAdapter, ShutdownAndRestartDropsQueuedWorkerTasksButNotMainTasks)
{
    WorkQueue& queue = WorkQueue::sharedInstance();
    // Suspended queues keep what is posted queued, not running.
    for (const auto& worker : workerQueues()) {
        worker->suspend();
    }
    std::atomic<int> workerTasksRun{0};
    const auto count = [&] { ++workerTasksRun; };
    // One task for each of the four suspended queues, so that the drop can be checked on every one
    // of them.
    queue.performOnWorkerThread(count);
    queue.performSequential(count);
    queue.performOnMainWorkerThread(count);
    queue.performIndexUpdate(count);
    bool mainTaskRan = false;
    queue.performOnUIThread([&] { mainTaskRan = true; });
    for (const auto& worker : workerQueues()) {
        // Shows that each post reached its own queue and is still waiting there; otherwise the
        // zero after the restart would prove nothing.
        ASSERT_EQ(worker->count(), 1);
    }

    queue.shutdownAndRestart();
    for (const auto& worker : workerQueues()) {
        // Counted before the queue is released, so zero means the task was removed and not that it
        // had time to run.
        EXPECT_EQ(worker->count(), 0) << "queued tasks are dropped";
        worker->unsuspend();
    }
    // The main task posted above is still waiting, as the loop has not turned since then.
    EXPECT_EQ(WorkQueues::Main()->count(), 1);
    EXPECT_FALSE(queue.isShutdown());

    // The queues take work again; what was dropped never runs.
    std::atomic<int> after{0};
    const auto mark = [&] { ++after; };
    queue.performOnWorkerThread(mark);
    queue.performSequential(mark);
    queue.performOnMainWorkerThread(mark);
    queue.performIndexUpdate(mark);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return after == 4 && mainTaskRan; }));
    // Lets anything left on the queues finish before the count is read; a task that survived the
    // restart could otherwise run after the check.
    EXPECT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(workerTasksRun.load(), 0);
}
