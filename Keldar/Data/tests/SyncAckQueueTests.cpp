// Acknowledgement files and the acknowledgement queue over real folders in a
// scratch data home, encrypted through a loaded key list, sending through a
// test server whose requests the tests script.

#include "Keldar/Data/SyncAckQueue.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Data/tests/TextFileQueueTestSupport.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/tests/TestApplication.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/FileSizeLimit.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using VelmorTest::CoreLogCapture;
using VelmorTest::FakeDataStore;
using VelmorTest::FakeKeyList;
using VelmorTest::FakeServer;
using VelmorTest::TestApplication;
using VelmorTest::TestRequest;
namespace fs = boost::filesystem;

namespace {

using ChannelNodeID = NodeIDConcreteType<NodeIDTypes::ChannelNode_type>;

// Every test gets a fresh fixture with its own scratch folder, server, store and controller. Tests
// may replace `controller` and `queue`, and the helpers look at the folders directly, so they work
// even when no queue object exists.
class SyncAckQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        TestApplication::instance().setKeyList(boost::make_shared<FakeKeyList>(true));
        TestApplication::instance().setServer(server);
        store->server = server;
        // Comes last, after the data home, the key list and the store's server are in place.
        queue = boost::make_shared<SyncAckQueue>(controller, store, base);
    }
    void TearDown() override
    {
        // The application is a singleton that outlives the fixture, so it must not keep this
        // test's server and keys.
        TestApplication::instance().setServer({});
        TestApplication::instance().setKeyList({});
    }

    // The set puts the names in order, since a directory is listed in no defined order. A missing
    // folder throws, so an empty result also shows that the folder exists.
    std::vector<std::string> filesIn(const std::string& folderName) const
    {
        std::set<std::string> names;
        for (fs::directory_iterator it(base / folderName), end; it != end; ++it) {
            names.insert(it->path().filename().string());
        }
        return {names.begin(), names.end()};
    }
    // Reads the batches in the order of their file names. A file still in Open doesn't show up
    // here, which is how the tests tell a handed-over run from one that is still being written.
    std::vector<nlohmann::json> batches() const
    {
        std::vector<nlohmann::json> read;
        for (const std::string& name : filesIn("Queue")) {
            read.push_back(VelmorTest::readQueueBatch(base / "Queue" / name));
        }
        return read;
    }
    // The form an acknowledged node takes in a batch. The type is fixed, whatever kind of identity
    // was inserted.
    static nlohmann::json entry(long long id, const std::string& change, long long syncTime)
    {
        return {{"entityChangeType", change},
                {"handle", {{"id", id}, {"type", "com.velmor.zyr.model.ChannelNode"}}},
                {"syncTime", syncTime}};
    }
    // Takes effect for requests made from now on; one that was already made keeps the script it
    // was given. The code is captured by value because the hook outlives this call.
    void answerWith(int code)
    {
        server->testFactory()->onMake = [code](const boost::shared_ptr<TestRequest>& request) {
            TestRequest::Script script;
            script.code = code;
            script.chunks = {"{}"};
            request->play(script);
        };
    }
    // Queues a partial batch in which each id also serves as its own sync time, so an entry for 2
    // reads ("add", 2).
    void queueBatchOf(const std::vector<long long>& ids)
    {
        const SyncAckPtr ack = queue->makeSyncAck();
        for (long long id : ids) {
            ack->insert(ChannelNodeID(id), "add", id);
        }
        ack->enqueue(false);
    }

    VelmorTest::TempDir folder;
    // Built from `folder`, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    const fs::path base = folder / "data" / "SyncAck";
    boost::shared_ptr<FakeServer> server = FakeServer::withDeviceEncryption(true);
    boost::shared_ptr<FakeDataStore> store = boost::make_shared<FakeDataStore>();
    boost::shared_ptr<SyncControllerRecorder> controller = boost::make_shared<SyncControllerRecorder>();
    // Left null until SetUp, because the environment and key list must be set before a queue is
    // made.
    boost::shared_ptr<SyncAckQueue> queue;
};

} // namespace

TEST_F(SyncAckQueueTest, ARunsEntriesBecomeOneBatchInInsertOrder)
{
    const SyncAckPtr ack = queue->makeSyncAck();
    // The run's file exists as soon as the acknowledgement is made, before anything is inserted.
    ASSERT_EQ(filesIn("Open").size(), 1u);
    ack->insert(ChannelNodeID(7), "delete", 1700);
    for (long long id : {11, 12, 13, 14}) {
        // Id 11 gets 1811 and id 14 gets 1814, so an entry paired with another one's time would be
        // noticed.
        ack->insert(ChannelNodeID(id), "update", 1800 + id);
    }
    ack->enqueue(false);

    EXPECT_TRUE(filesIn("Open").empty());
    const auto queued = batches();
    ASSERT_EQ(queued.size(), 1u);
    // A partial batch carries no type at all; the full one is marked "FULL".
    EXPECT_FALSE(queued[0].contains("acknowledgementType"));
    const nlohmann::json expected = nlohmann::json::array(
        {entry(7, "delete", 1700), entry(11, "update", 1811), entry(12, "update", 1812), entry(13, "update", 1813),
         entry(14, "update", 1814)});
    // JSON arrays compare element by element, so this checks the order as well as the contents.
    EXPECT_EQ(queued[0].at("nodeAcknowledgements"), expected);
}

TEST_F(SyncAckQueueTest, ARunsFileHandsItsBatchOverAfterItsQueueWasReleased)
{
    // A quit releases the controller and its queue while a run still holds
    // its acknowledgement file.
    const SyncAckPtr ack = queue->makeSyncAck();
    ack->insert(ChannelNodeID(21), "update", 1900);
    // Gives up the fixture's reference to the queue. The acknowledgement has to reach the Queue
    // folder with what it holds itself.
    queue.reset();
    ack->enqueue(false);

    const auto queued = batches();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].at("nodeAcknowledgements"), nlohmann::json::array({entry(21, "update", 1900)}));
}

TEST_F(SyncAckQueueTest, AnEmptyRunQueuesNothingAndInsertsAfterTheHandOverAreDropped)
{
    const SyncAckPtr ack = queue->makeSyncAck();
    // The hand-over of an empty run still has to remove its file from Open, although nothing goes
    // to Queue.
    ack->enqueue(false);
    EXPECT_TRUE(filesIn("Open").empty());
    EXPECT_TRUE(filesIn("Queue").empty());

    CoreLogCapture capture;
    ack->insert(ChannelNodeID(5), "add", 1);
    // Both texts are the conditions of failed assertions. The late insert reports them and returns
    // without throwing, and it must not open a new file either.
    EXPECT_EQ(capture.matching("static_cast<bool>(ackFile)").size(), 1u);
    EXPECT_EQ(capture.matching("ackFile != nullptr").size(), 1u);
    EXPECT_TRUE(filesIn("Open").empty());
    EXPECT_TRUE(filesIn("Queue").empty());
}

TEST_F(SyncAckQueueTest, AFullAcknowledgementReplacesEverythingQueued)
{
    queueBatchOf({1, 2});
    queueBatchOf({3});
    ASSERT_EQ(filesIn("Queue").size(), 2u);

    const SyncAckPtr ack = queue->makeSyncAck();
    for (long long id : {21, 22, 23}) {
        ack->insert(ChannelNodeID(id), "add", id);
    }
    // The flag makes this batch stand for the complete state, so the two partial batches before it
    // are dropped instead of being sent first.
    ack->enqueue(true);

    const auto queued = batches();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].at("acknowledgementType"), "FULL");
    EXPECT_EQ(queued[0].at("nodeAcknowledgements"),
              nlohmann::json::array({entry(21, "add", 21), entry(22, "add", 22), entry(23, "add", 23)}));
    CoreLogCapture capture;
    // The call also serves to run the queue's own check of its count, so the capture has to be in
    // place before it.
    EXPECT_FALSE(queue->empty());
    // The count of queued batches stays right after the clear.
    EXPECT_TRUE(capture.onChannel("ASSERT_FAILED").empty());

    // A rebuild acknowledges in full with nothing in its file.
    queue->makeSyncAck()->enqueue(true);
    const auto rebuilt = batches();
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(rebuilt[0], (nlohmann::json{{"acknowledgementType", "FULL"}, {"nodeAcknowledgements", nlohmann::json::array()}}));
}

// A full acknowledgement whose batch cannot be written (a full disk) leaves
// the batches it would replace and its own file: the queue is never left
// with neither.
TEST_F(SyncAckQueueTest, AFullAcknowledgementThatCannotBeWrittenKeepsWhatItWouldReplace)
{
    queueBatchOf({1, 2});
    queueBatchOf({3});
    // Keeps the contents and not just the number of files, so a batch that was rewritten or cut
    // short would be noticed too.
    const std::vector<nlohmann::json> before = batches();
    ASSERT_EQ(before.size(), 2u);
    const SyncAckPtr ack = queue->makeSyncAck();
    for (long long id : {21, 22, 23}) {
        ack->insert(ChannelNodeID(id), "add", id);
    }
    {
        // Set after the inserts, so the entries are already in the file and it is the hand-over
        // that runs into the limit. The limit ends with the block and doesn't touch later writes.
        VelmorTest::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.ok());
        EXPECT_ANY_THROW(ack->enqueue(true));
    }
    EXPECT_EQ(batches(), before);
    // The run's own entries are still in Open, so neither the old batches nor the new
    // acknowledgement is lost.
    EXPECT_EQ(filesIn("Open").size(), 1u);
}

// An abandoned sync removes the queue's whole folder under the live queue
// and has it made again; the full acknowledgement of the rebuild that
// follows must still be queued.
TEST_F(SyncAckQueueTest, AQueueWhoseFolderWasRemovedQueuesTheNextAcknowledgementAgain)
{
    queueBatchOf({1, 2});
    // Takes Open and Queue away while the queue object lives on, having counted one batch that no
    // longer exists. ensureFolders has to come before makeSyncAck, which needs a folder for its
    // file.
    fs::remove_all(base);
    queue->ensureFolders();

    CoreLogCapture capture;
    // The answer has to follow the folder and not the batch counted earlier.
    EXPECT_TRUE(queue->empty());
    const SyncAckPtr ack = queue->makeSyncAck();
    ack->insert(ChannelNodeID(31), "add", 31);
    ack->enqueue(true);
    const auto queued = batches();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].at("acknowledgementType"), "FULL");
    EXPECT_EQ(queued[0].at("nodeAcknowledgements"), nlohmann::json::array({entry(31, "add", 31)}));
    EXPECT_FALSE(queue->empty());
    EXPECT_TRUE(capture.matching("Exception in").empty());
    // The batch removed with the folder is no longer counted.
    EXPECT_TRUE(capture.onChannel("ASSERT_FAILED").empty());
}

TEST_F(SyncAckQueueTest, InvalidatedNodesAreAcknowledgedAsUpdatedAtTimeZero)
{
    struct Case {
        const char* name;
        NodeIDListPtr ids;
        nlohmann::json entries; // null: no batch
    };
    const auto three = boost::make_shared<NodeIDList>();
    three->push_back(NodeID::makeChannelNodeID(31));
    // A null identity is skipped: four are pushed and three entries come out.
    three->push_back(NodeIDPtr());
    // Whatever the identity's type, its value names a channel node.
    three->push_back(NodeID::makeFormInstanceNodeID(32));
    three->push_back(NodeID::makeChannelNodeID(33));
    const std::vector<Case> cases{
        {"three ids", three, nlohmann::json::array({entry(31, "update", 0), entry(32, "update", 0), entry(33, "update", 0)})},
        {"an empty list", boost::make_shared<NodeIDList>(), nullptr},
        {"no list", NodeIDListPtr(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the batch of the case before, so that the cases without one really find the
        // folder empty.
        queue->clearQueue();
        queue->invalidateNodes(c.ids);
        EXPECT_TRUE(filesIn("Open").empty());
        const auto queued = batches();
        // A null value in the table means that no batch may be queued at all, which differs from a
        // batch with an empty array.
        if (c.entries.is_null()) {
            EXPECT_TRUE(queued.empty());
        } else {
            ASSERT_EQ(queued.size(), 1u);
            // Comparing the whole object also shows that the batch has no type, so invalidating
            // nodes doesn't replace what else is queued.
            EXPECT_EQ(queued[0], (nlohmann::json{{"nodeAcknowledgements", c.entries}}));
        }
    }
}

// Follows one refused batch for each status code: 503 leaves it in the folder to be sent again,
// while 500, 413 and 400 discard it. The controller is told of the failure in all four cases.
TEST_F(SyncAckQueueTest, OutcomesReachTheControllerWhileItLives)
{
    struct Case {
        const char* name;
        int code;
        bool batchKept;
    };
    for (const Case& c : {Case{"unavailable", 503, true}, Case{"server error", 500, false},
                          Case{"too large", 413, false}, Case{"malformed", 400, false}}) {
        SCOPED_TRACE(c.name);
        queue->clearQueue();
        // A new recorder starts its counts at zero, and the queue has to be made again because the
        // old one reports to the old controller. The folder was cleared first, so the new queue
        // starts with nothing in it.
        controller = boost::make_shared<SyncControllerRecorder>();
        queue = boost::make_shared<SyncAckQueue>(controller, store, base);
        queueBatchOf({1});
        answerWith(c.code);
        queue->sendQueue();
        ASSERT_TRUE(VelmorTest::waitUntil([&] { return controller->count("ackQueueFailed") == 1; }));
        // No wait is needed here: by the time the controller hears of the failure, the batch has
        // already been kept or removed.
        EXPECT_EQ(filesIn("Queue").size(), c.batchKept ? 1u : 0u);
        if (!c.batchKept) {
            CoreLogCapture capture;
            EXPECT_TRUE(queue->empty());
            EXPECT_TRUE(capture.onChannel("ASSERT_FAILED").empty());
        }
    }

    queue->clearQueue();
    // Sending an empty queue reports at once, without a request. The count of one also shows that
    // the discarded batch of the last case had not been reported as an emptied queue.
    queue->sendQueue();
    EXPECT_EQ(controller->count("ackQueueEmptied"), 1u);

    // Sent to the acknowledgement endpoint, at the queue's priority.
    const auto enqueued = server->enqueued();
    ASSERT_FALSE(enqueued.empty());
    for (const auto& request : enqueued) {
        EXPECT_EQ(request.priority, RequestPriority::Normal);
        EXPECT_NE(request.request->getUrl().find("/device/sync/acknowledge"), std::string::npos);
    }
}

// Looks at the queue from inside the failure hook, as a controller that
// reacts at once would.
class ReactingController : public SyncControllerRecorder {
public:
    // Runs inside the failure hook, on whatever thread the queue reports from. It may be left
    // unset.
    std::function<void()> onFailed;
    void ackQueueFailed() override
    {
        // Counted first, so the reaction already finds this failure in the counts.
        SyncControllerRecorder::ackQueueFailed();
        if (onFailed) {
            onFailed();
        }
    }
};

TEST_F(SyncAckQueueTest, TheFailureHookFindsTheQueueSettled)
{
    struct Case {
        const char* name;
        int code;
        // Also the number of failures to wait for, since each request is refused. With 503 the
        // hook's send makes a second request, which fails as well; with 500 the first request
        // stays the only one.
        std::size_t requestsAfterTheHooksSend;
        std::size_t emptied;
    };
    // A kept batch is sent again by the hook's send; a discarded one leaves
    // the queue empty, which the send reports.
    for (const Case& c : {Case{"unavailable", 503, 2, 0}, Case{"server error", 500, 1, 1}}) {
        SCOPED_TRACE(c.name);
        queue->clearQueue();
        const auto reacting = boost::make_shared<ReactingController>();
        controller = reacting;
        queue = boost::make_shared<SyncAckQueue>(controller, store, base);
        // The server keeps its list across the cases, so the second case has to count from here.
        const std::size_t sentBefore = server->enqueued().size();
        std::atomic<bool> heard{false};
        std::size_t asserts = 0;
        reacting->onFailed = [&] {
            // Reacts to the first failure only. Otherwise the 503 case would go on sending and
            // failing without end.
            if (heard.exchange(true)) {
                return;
            }
            CoreLogCapture capture;
            // Called for the check it makes of the queue's count; the answer itself doesn't
            // matter.
            queue->empty();
            asserts = capture.onChannel("ASSERT_FAILED").size();
            queue->sendQueue();
        };
        queueBatchOf({1});
        answerWith(c.code);
        queue->sendQueue();
        // The awaited counts can't be reached without the hook's own send, which comes after
        // `asserts` is set, so the value read below is the final one.
        ASSERT_TRUE(VelmorTest::waitUntil([&] {
            return server->enqueued().size() - sentBefore == c.requestsAfterTheHooksSend
                   && reacting->count("ackQueueEmptied") == c.emptied
                   && reacting->count("ackQueueFailed") == c.requestsAfterTheHooksSend;
        }));
        EXPECT_EQ(asserts, 0u);
    }
}

// Counts the acknowledgement hooks where the count outlives the controller.
class HookCountingController : public SyncControllerRecorder {
public:
    explicit HookCountingController(std::shared_ptr<std::atomic<int>> hooks) : hooks_(std::move(hooks)) {}
    // Neither hook calls the base class: the recorder's own counts would be gone with the
    // controller.
    void ackQueueEmptied() override { ++*hooks_; }
    void ackQueueFailed() override { ++*hooks_; }

private:
    const std::shared_ptr<std::atomic<int>> hooks_;
};

TEST_F(SyncAckQueueTest, WithTheControllerGoneNoHookRuns)
{
    const auto hooks = std::make_shared<std::atomic<int>>(0);
    controller = boost::make_shared<HookCountingController>(hooks);
    queue = boost::make_shared<SyncAckQueue>(controller, store, base);
    const boost::weak_ptr<SyncControllerRecorder> weak = controller;
    queueBatchOf({1});
    answerWith(503);
    controller.reset();
    // Shows that neither the queue nor the batch keeps the controller alive.
    ASSERT_TRUE(weak.expired());
    queue->sendQueue();
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return server->enqueued().size() == 1; }));
    // The 503 left the batch in place. From here on an answer discards it, so the folder can
    // become empty.
    answerWith(500);
    // There is no hook to wait for, so the test watches the folder, and it sends again on each try
    // because one send may come before the refusal has been dealt with.
    ASSERT_TRUE(VelmorTest::waitUntil([&] {
        queue->sendQueue();
        return filesIn("Queue").empty();
    }));
    queue->sendQueue();
    EXPECT_TRUE(filesIn("Queue").empty());
    // Both the refusal and the emptied queue went unreported.
    EXPECT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(hooks->load(), 0);
}

TEST_F(SyncAckQueueTest, ConcurrentInsertsKeepEveryEntryWhole)
{
    const SyncAckPtr ack = queue->makeSyncAck();
    constexpr int kThreads = 8;
    constexpr int kPerThread = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&ack, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Thread t writes ids t * 500 + 1 to t * 500 + 500 and its own number as the sync
                // time. Thread 2 starts at 1001 and ends at 1500.
                ack->insert(ChannelNodeID(t * kPerThread + i + 1), "update", t);
            }
        });
    }
    for (auto& writer : writers) {
        // All writers must be done before the hand-over, since later inserts are dropped.
        writer.join();
    }
    ack->enqueue(false);

    const auto queued = batches();
    ASSERT_EQ(queued.size(), 1u);
    const auto& entries = queued[0].at("nodeAcknowledgements");
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kThreads * kPerThread));
    std::set<long long> ids;
    std::vector<long long> lastOfThread(kThreads, 0);
    for (const auto& e : entries) {
        const long long id = e.at("handle").at("id").get<long long>();
        const int thread = e.at("syncTime").get<int>();
        // An entry mixed from two threads would break this: (1001 - 1) / 500 and (1500 - 1) / 500
        // both give 2, the sync time of thread 2.
        EXPECT_EQ((id - 1) / kPerThread, thread);
        // Each thread's entries stand in the order it wrote them.
        EXPECT_GT(id, lastOfThread[thread]);
        lastOfThread[thread] = id;
        ids.insert(id);
    }
    // The number of entries alone wouldn't show one written twice in place of another; 4000
    // different ids do.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kPerThread));
}
