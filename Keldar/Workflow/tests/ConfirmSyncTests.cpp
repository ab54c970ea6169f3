// The first-sync confirmation over a sync run double that records its
// answers with the queue they ran on, and the device's free space set
// through the device facts' test override.

#include "Keldar/Data/tests/FakeDeviceInfo.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Server/tests/TestRequest.h"
#include "Keldar/Workflow/ConfirmSync.h"
#include "Keldar/Workflow/tests/AnswerRecordingRun.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/BlockingTasks.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VelmorTest;

// Holds what an event needs besides its size: the request, the sync controller and the device
// facts. Each test makes its own runs, so recorded answers are not shared between events.
class ConfirmSyncTest : public ::testing::Test {
protected:
    // Asks for the shared queue up front, so it exists before a test body posts to it or drains
    // it.
    ConfirmSyncTest() { WorkQueue::sharedInstance(); }
    // The body of a destructor runs before the members are destroyed, so answers still queued find
    // the folder, device and controller alive.
    ~ConfirmSyncTest() override { drainNamedQueues(); }

    // Each call gives a new recorder with no answers yet, over the same folder and controller.
    boost::shared_ptr<AnswerRecordingRun> makeRun() { return boost::make_shared<AnswerRecordingRun>(home / "run", controller); }

    TempDir home;
    FakeDeviceInfo device;
    const boost::shared_ptr<SyncControllerRecorder> controller = boost::make_shared<SyncControllerRecorder>();
    const RequestPtr request = boost::make_shared<TestRequest>();
};

} // namespace

TEST_F(ConfirmSyncTest, SizeAgainstTheThresholdAndTheFreeSpaceAskedAtEachCall)
{
    struct Case {
        std::int64_t size;
        std::uint64_t freeBytes;
        bool at3G;
        bool exceeds;
    };
    // The two limits treat equality differently. The threshold includes its own value, so 10485760
    // is at it and 10485759 is not. The space check does not: 4096 against 4096 fits and 4097 does
    // not. The first four rows have ample space, so only the threshold varies, and -1 stays below
    // the threshold although it exceeds the space.
    const Case cases[] = {
        {10485761, 1ull << 40, true, false},
        {10485760, 1ull << 40, true, false},
        {10485759, 1ull << 40, false, false},
        {10485758, 1ull << 40, false, false},
        {0, 0, false, false},
        // Read as unsigned, a negative size is more than any disk.
        {-1, 1ull << 40, false, true},
        {4096, 4096, false, false},
        {4097, 4096, false, true},
        {4097, 8192, false, false},
    };
    for (const Case& c : cases) {
        device.freeDiskSize = c.freeBytes;
        const ConfirmSync event(request, makeRun(), c.size);
        EXPECT_EQ(event.at3GThreshold(), c.at3G) << c.size;
        EXPECT_EQ(event.exceedsAvailableSpace(), c.exceeds) << c.size << " against " << c.freeBytes;
    }

    // The same event follows the device's answer.
    const ConfirmSync event(request, makeRun(), 4097);
    // 4097 is more than 4096 but less than 8192, so the answer must flip. A figure kept from
    // construction would fail one of the two checks.
    device.freeDiskSize = 4096;
    EXPECT_TRUE(event.exceedsAvailableSpace());
    device.freeDiskSize = 8192;
    EXPECT_FALSE(event.exceedsAvailableSpace());
}

TEST_F(ConfirmSyncTest, OnlyTheFirstAnswerRunsOnTheMainWorkerAfterTheCallReturned)
{
    struct Case {
        const char* first;
        const char* second;
        const char* ran;
    };
    const Case cases[] = {
        {"accept", "veto", "acceptSync"},
        {"accept", "accept", "acceptSync"},
        {"veto", "accept", "vetoSync"},
        {"veto", "veto", "vetoSync"},
    };
    for (const Case& c : cases) {
        const boost::shared_ptr<AnswerRecordingRun> run = makeRun();
        const auto event = boost::make_shared<ConfirmSync>(request, run, 20 << 20);
        // Anything other than "accept" vetoes, so the words in the table must be spelled exactly.
        const auto answer = [&](const std::string& which) {
            which == "accept" ? event->accept() : event->veto();
        };

        // With the main worker held, nothing can have run by the time the
        // answers return.
        BlockingTasks blockers;
        WorkQueue::sharedInstance().performOnMainWorkerThread(blockers.make());
        // Confirms that the blocker occupies the worker before the first answer is given;
        // otherwise the empty list below would prove nothing.
        ASSERT_TRUE(blockers.waitUntilStarted(1));
        answer(c.first);
        answer(c.second);
        EXPECT_TRUE(run->answers().empty());
        blockers.release();
        ASSERT_TRUE(drainNamedQueues());

        const auto answers = run->answers();
        // Asserted and not merely expected, because the lines below index the first answer.
        ASSERT_EQ(answers.size(), 1u) << c.first << " then " << c.second;
        EXPECT_EQ(answers[0].name, c.ran);
        EXPECT_EQ(answers[0].request, request);
        EXPECT_EQ(answers[0].queue, "MainWorkerQueue");
        // The size can still be read after the answer.
        EXPECT_EQ(event->getTotalDownloadSize(), 20 << 20);

        // The answered event let go of the run.
        answer("accept");
        ASSERT_TRUE(drainNamedQueues());
        EXPECT_EQ(run->answers().size(), 1u);
    }
}

TEST_F(ConfirmSyncTest, AnswersRacingOnEightThreadsPostOneTask)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::vector<boost::shared_ptr<AnswerRecordingRun>> runs;
    for (int round = 0; round < kRounds; ++round) {
        const boost::shared_ptr<AnswerRecordingRun> run = makeRun();
        // The runs are kept beyond their round, because their answers are checked only after the
        // single drain at the end.
        runs.push_back(run);
        const auto event = boost::make_shared<ConfirmSync>(request, run, 1);
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            // The index is copied because the loop goes on changing it. The event and the latch
            // are captured by reference, so the threads must be joined before the round ends.
            threads.emplace_back([&, i] {
                // Lines up all eight threads, so that the four accepts and four vetoes start
                // together.
                start.arrive_and_wait();
                i % 2 ? event->veto() : event->accept();
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    // All 200 rounds may still be queued here, hence the longer limit.
    ASSERT_TRUE(drainNamedQueues(std::chrono::seconds(60)));
    for (int round = 0; round < kRounds; ++round) {
        // Either answer may win a round; only the number is fixed, at one for eight attempts.
        EXPECT_EQ(runs[round]->answers().size(), 1u) << "round " << round;
    }
}

TEST_F(ConfirmSyncTest, AnEventWithoutItsRequestIsAFailedCheckAndCannotBeAnswered)
{
    const boost::shared_ptr<AnswerRecordingRun> run = makeRun();
    CoreLogCapture log;
    // The failed check is logged but does not stop construction, so there is an event to answer
    // below.
    const auto event = boost::make_shared<ConfirmSync>(RequestPtr(), run, 5);
    const auto lines = log.onChannel("ASSERT_FAILED");
    ASSERT_EQ(lines.size(), 1u);
    const std::string& message = lines[0].message;
    EXPECT_NE(message.find("ConfirmSync::ConfirmSync(RequestPtr, SyncIndexFreshPtr, int64_t)"), std::string::npos)
        << message;
    EXPECT_NE(message.find("\nfirstPageRequest ("), std::string::npos) << message;

    // Both answers are tried on the same event. Neither may reach the run, even though the run
    // itself was given.
    event->accept();
    event->veto();
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_TRUE(run->answers().empty());
    EXPECT_EQ(event->getTotalDownloadSize(), 5);
}
