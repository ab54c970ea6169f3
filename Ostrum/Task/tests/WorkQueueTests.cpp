#include "Ostrum/Task/WorkQueue.h"

#include "Ostrum/Task/tests/RecordingWorkQueue.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {
const std::string unexpectedOnCurrentThread = "Unexpected exception performing task on current thread";
} // namespace

TEST(WorkQueue, DispatchTypesReachTheirOperations)
{
    struct Case {
        int type;
        std::string operation;
    };
    const Case cases[] = {
        {1, "performOnMainWorkerThread"}, {3, "performOnWorkerThread"}, {4, "performSequential"},
        {5, "performOnUIThread"},         {6, "performOnWorkerThread"}, {7, "performOnWorkerThread"},
        {-1, "performOnWorkerThread"},
    };
    for (const auto& c : cases) {
        RecordingWorkQueue queue;
        queue.isUI = true; // type 5 is posted even on the UI thread
        bool ran = false;
        queue.perform([&] { ran = true; }, static_cast<DispatchType>(c.type));
        EXPECT_EQ(queue.posted(c.operation).size(), 1u) << "type " << c.type;
        EXPECT_EQ(queue.postedCount(), 1u) << "type " << c.type;
        EXPECT_FALSE(ran) << "type " << c.type << " must not run on the caller";
    }
}

TEST(WorkQueue, NowRunsOnTheCallerAndSwallowsWhatTheTaskThrows)
{
    VelmorTest::CoreLogCapture capture;
    RecordingWorkQueue queue;
    std::thread::id ranOn;
    queue.perform([&] { ranOn = std::this_thread::get_id(); }, DispatchType::Now);
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    EXPECT_NO_THROW(queue.perform([] { throw std::runtime_error("boom"); }, DispatchType::Now));
    const auto errors = capture.onChannel("WorkQueue");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level, "ERROR");
    EXPECT_EQ(errors[0].message.substr(0, unexpectedOnCurrentThread.size() + 1), unexpectedOnCurrentThread + "\n");
    EXPECT_NE(errors[0].message.find("Caught location:Ostrum/Task/WorkQueue.cpp : "), std::string::npos);
    EXPECT_NE(errors[0].message.find("boom"), std::string::npos);
    EXPECT_EQ(queue.postedCount(), 0u);
}

TEST(WorkQueue, UIThreadOrNowRunsAtOnceOnlyOnTheUIThread)
{
    VelmorTest::CoreLogCapture capture;
    RecordingWorkQueue queue;
    int ran = 0;
    queue.isUI = true;
    queue.performOnUIThreadOrNow([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_NO_THROW(queue.performOnUIThreadOrNow([] { throw 42; }));
    ASSERT_EQ(capture.matching("Unexpected exception performing task on UI thread").size(), 1u);

    queue.isUI = false;
    queue.performOnUIThreadOrNow([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(queue.posted("performOnUIThread").size(), 1u);
}

TEST(WorkQueue, NewThreadRunsTheTaskOnAnotherThread)
{
    RecordingWorkQueue queue;
    std::atomic<bool> ran{false};
    std::atomic<bool> otherThread{false};
    const auto caller = std::this_thread::get_id();
    queue.perform(
        [&] {
            otherThread = std::this_thread::get_id() != caller;
            ran = true;
        },
        DispatchType::NewThread);
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return ran.load(); }));
    EXPECT_TRUE(otherThread.load());
    EXPECT_EQ(queue.postedCount(), 0u);
}

TEST(WorkQueue, JoinReturnsAfterATaskThatThrew)
{
    VelmorTest::CoreLogCapture capture;
    RecordingWorkQueue queue;
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    auto joinable = queue.performOnNewThreadJoinable([&] {
        started = true;
        while (!release) {
            std::this_thread::sleep_for(1ms);
        }
        throw std::runtime_error("task failed");
    });
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return started.load(); }));
    EXPECT_FALSE(joinable->isFinished()) << "the handle is returned before the task ends";
    release = true;
    joinable->join();
    EXPECT_TRUE(joinable->isFinished());
    EXPECT_EQ(capture.matching("Unexpected exception performing joinable WorkQueue task.").size(), 1u);
    joinable->join(); // a finished handle returns at once
}

TEST(WorkQueue, YieldAsksAnAlreadyTruePredicateOnceWithoutWaiting)
{
    RecordingWorkQueue queue;
    for (std::int64_t timeout : {0, 250, -1}) {
        int calls = 0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(queue.yieldUIThreadUntil(
            [&] {
                ++calls;
                return true;
            },
            timeout));
        EXPECT_EQ(calls, 1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, WorkQueue::yieldStep);
    }
}

TEST(WorkQueue, YieldGivesUpAfterTheTimeOutInSteps)
{
    RecordingWorkQueue queue;
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue.yieldUIThreadUntil(
        [&] {
            ++calls;
            return false;
        },
        250));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Checks at about 0, 0.1, 0.2 and 0.3 s; a badly late wake-up may end it at the third.
    EXPECT_GE(calls, 3);
    EXPECT_LE(calls, 4);
    EXPECT_GT(elapsed, 250ms);
    EXPECT_LT(elapsed, 3s);

    calls = 0;
    EXPECT_FALSE(queue.yieldUIThreadUntil(
        [&] {
            ++calls;
            return false;
        },
        0));
    EXPECT_EQ(calls, 1) << "a zero time-out still asks once";
}

TEST(WorkQueue, YieldWithoutLimitWaitsUntilThePredicateHolds)
{
    RecordingWorkQueue queue;
    std::atomic<bool> done{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(250ms); // the thing waited for takes a while
        done = true;
    });
    EXPECT_TRUE(queue.yieldUIThreadUntil([&] { return done.load(); }, -1));
    setter.join();
}

TEST(WorkQueue, BaseIndexUpdateUsesTheWorkerPoolAndShutdownOnlyMarks)
{
    RecordingWorkQueue queue;
    EXPECT_FALSE(queue.isShutdown());
    queue.performIndexUpdate([] {});
    EXPECT_EQ(queue.posted("performOnWorkerThread").size(), 1u);

    queue.shutdownAndRestart();
    EXPECT_TRUE(queue.isShutdown()) << "init of a work queue does not clear the flag";
    queue.perform([] {}, DispatchType::Sequential);
    EXPECT_EQ(queue.posted("performSequential").size(), 1u) << "a shut-down queue still accepts tasks";
}
