// The text-file queue end to end: a real session logged in to the loopback
// device-API server sends the batches over the platform's transport to a
// route the tests script, with the keys the login loaded and a policy that
// encrypts what the producers write.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/tests/TextFileQueueTestSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoggedInStoreTest.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/KeyListImpl.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

const std::string kQueuePassword = "Quill-Harbour-41";

// What the queue's route answers, one script entry per POST (200 when the
// script is empty); a held POST waits until released.
class QueueRoute {
public:
    explicit QueueRoute(LoopbackServer& server)
    {
        server.route("POST", RecordingQueue::Path, [this](const RecordedRequest& request) { return answer(request); });
    }
    ~QueueRoute() { release(); }

    void script(std::vector<Reply> replies)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        replies_.assign(replies.begin(), replies.end());
    }
    void hold()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    bool waitingHeld() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_ > 0;
    }
    std::vector<RecordedRequest> received() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    Reply answer(const RecordedRequest& request)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        received_.push_back(request);
        ++waiting_;
        changed_.wait_for(lock, 60s, [this] { return !held_; });
        --waiting_;
        if (replies_.empty()) {
            return Reply::text(200, "{}");
        }
        Reply reply = replies_.front();
        replies_.pop_front();
        return reply;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Reply> replies_;
    std::vector<RecordedRequest> received_;
    bool held_ = false;
    int waiting_ = 0;
};

class TextFileQueueLoopbackTest : public LoggedInStoreTest {
protected:
    TextFileQueueLoopbackTest() : LoggedInStoreTest(kQueuePassword) {}

    ~TextFileQueueLoopbackTest() override
    {
        route.release();
        queue.reset();
        stopSession();
    }

    // A session logged in and online, and a queue below a data store of it.
    void startOnline()
    {
        LoggedInStoreTest::startOnline("queue");
        base = store->getBasePath() / "TestQueue";
    }

    void makeQueue() { queue = boost::make_shared<RecordingQueue>(store, base); }

    // The bodies the server received, parsed; fails on one that is not JSON.
    std::vector<nlohmann::json> receivedBatches() const
    {
        std::vector<nlohmann::json> batches;
        for (const RecordedRequest& request : route.received()) {
            EXPECT_TRUE(nlohmann::json::accept(request.body)) << request.body;
            if (nlohmann::json::accept(request.body)) {
                batches.push_back(nlohmann::json::parse(request.body));
            }
        }
        return batches;
    }

    std::vector<std::string> batchFiles() const
    {
        std::set<std::string> names;
        for (boost::filesystem::directory_iterator it(base / "Queue"), end; it != end; ++it) {
            names.insert(it->path().filename().string());
        }
        return {names.begin(), names.end()};
    }

    bool hooksAre(const std::vector<std::string>& expected) const { return queue->hooks() == expected; }

    QueueRoute route{server};
    boost::filesystem::path base;
    boost::shared_ptr<RecordingQueue> queue;
};

} // namespace

TEST_F(TextFileQueueLoopbackTest, LeftoverOpenFilesReachTheServerAsPlainJsonBatches)
{
    ASSERT_NO_FATAL_FAILURE(startOnline());
    writeQueueOpenFile(base / "Open" / "three", {1, 2, 3});
    writeQueueOpenFile(base / "Open" / "empty", {});
    writeQueueOpenFile(base / "Open" / "cut", {4, 5, 6}, "{\n  \"n\": 7,\n  \"te");
    makeQueue();
    EXPECT_FALSE(boost::filesystem::exists(base / "Open" / "three"));
    EXPECT_FALSE(boost::filesystem::exists(base / "Open" / "empty"));
    ASSERT_EQ(batchFiles(), (std::vector<std::string>{"cut", "three"}));
    EXPECT_EQ(queueEntriesOf(readQueueBatch(base / "Queue" / "three")), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(nlohmann::json::accept(readFile(base / "Queue" / "three")));
    EXPECT_FALSE(nlohmann::json::accept(readFile(base / "Queue" / "cut")));

    // An extra object without entries gives its members and an empty array.
    writeQueueOpenFile(base / "Open" / "extra", {});
    queue->processAndEnqueue(base / "Open" / "extra",
                             boost::make_shared<JsonWrapper>(R"({"acknowledgementType": "FULL"})"));

    queue->sendQueue();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return hooksAre({"queueEmptied"}); }, 30s));
    const auto requests = route.received();
    ASSERT_EQ(requests.size(), 3u);
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.header("Content-Type").value_or(""), "application/json");
        EXPECT_EQ(request.header("Cookie").value_or(""),
                  "JSESSIONID=" + session->getMiddlewareTokenController()->getToken()->getSessionID());
    }
    std::multiset<std::vector<int>> delivered;
    bool sawExtra = false;
    for (const nlohmann::json& batch : receivedBatches()) {
        delivered.insert(queueEntriesOf(batch));
        if (batch.contains("acknowledgementType")) {
            sawExtra = true;
            EXPECT_EQ(batch, nlohmann::json::parse(R"({"acknowledgementType": "FULL", "entries": []})"));
        }
    }
    EXPECT_TRUE(sawExtra);
    EXPECT_EQ(delivered, (std::multiset<std::vector<int>>{{1, 2, 3}, {4, 5, 6}, {}}));
    EXPECT_TRUE(batchFiles().empty());
    EXPECT_TRUE(queue->empty());
}

TEST_F(TextFileQueueLoopbackTest, TwoCallersAgainstAHeldReplySendOnePost)
{
    ASSERT_NO_FATAL_FAILURE(startOnline());
    writeQueueOpenFile(base / "Open" / "batch", {1});
    makeQueue();
    route.hold();
    VelmorTest::sendQueueFromTwoThreads(*queue);
    ASSERT_TRUE(waitUntil([&] { return route.waitingHeld(); }, 30s));
    queue->sendQueue();
    route.release();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return hooksAre({"queueEmptied"}); }, 30s));
    EXPECT_EQ(route.received().size(), 1u);
    EXPECT_TRUE(batchFiles().empty());
}

TEST_F(TextFileQueueLoopbackTest, TwoBatchesGoOneAfterTheOtherAndTheQueueEmptiesAfterTheSecond)
{
    ASSERT_NO_FATAL_FAILURE(startOnline());
    writeQueueOpenFile(base / "Open" / "a", {1});
    writeQueueOpenFile(base / "Open" / "b", {2});
    makeQueue();
    queue->sendQueue();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return hooksAre({"queueEmptied"}); }, 30s));
    std::set<std::vector<int>> delivered;
    for (const nlohmann::json& batch : receivedBatches()) {
        delivered.insert(queueEntriesOf(batch));
    }
    EXPECT_EQ(delivered, (std::set<std::vector<int>>{{1}, {2}}));
}

TEST_F(TextFileQueueLoopbackTest, FailedPostsKeepTheBatch)
{
    ASSERT_NO_FATAL_FAILURE(startOnline());
    Reply dropped = Reply::text(200, "{\"partial\": true}");
    dropped.closeAfter = 3;
    route.script({Reply::text(404, "missing"), Reply::text(500, "broken"), dropped, Reply::text(502, "gateway"),
                  Reply::text(400, "malformed")});
    writeQueueOpenFile(base / "Open" / "batch", {1});
    makeQueue();
    CoreLogCapture capture;
    const std::string batch = (base / "Queue" / "batch").string();

    queue->sendQueue();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return hooksAre({"transientFailure"}); }, 30s));
    queue->sendQueue();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return hooksAre({"transientFailure", "permanentFailure batch"}); }, 30s));
    EXPECT_EQ(queue->permanentFailurePaths(), std::vector<std::string>{batch});
    const auto considering = capture.matching("Considering 500 failure in ");
    ASSERT_EQ(considering.size(), 1u);
    EXPECT_EQ(considering[0].channel, "TextFileQueueManager");
    EXPECT_NE(considering[0].message.find(" while sending " + batch + " to be permanent"), std::string::npos);

    // The connection closes inside the answer.
    queue->sendQueue();
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] { return hooksAre({"transientFailure", "permanentFailure batch", "transientFailure"}); }, 30s));
    EXPECT_EQ(batchFiles(), std::vector<std::string>{"batch"});
    EXPECT_EQ(route.received().size(), 3u);

    queue->sendQueue();
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            return hooksAre({"transientFailure", "permanentFailure batch", "transientFailure", "transientFailure"});
        },
        30s));
    EXPECT_EQ(batchFiles(), std::vector<std::string>{"batch"});
    // A batch the server calls malformed would be refused again each time.
    queue->sendQueue();
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            return hooksAre({"transientFailure", "permanentFailure batch", "transientFailure", "transientFailure",
                             "permanentFailure batch"});
        },
        30s));
    const auto malformed = capture.matching("Considering 400 failure in ");
    ASSERT_EQ(malformed.size(), 1u);
    EXPECT_NE(malformed[0].message.find(" while sending " + batch + " to be permanent"), std::string::npos);
    EXPECT_EQ(queue->permanentFailurePaths(), (std::vector<std::string>{batch, batch}));
}

TEST_F(TextFileQueueLoopbackTest, OfflineNothingIsSentAndAnEmptyQueueStillReportsEmpty)
{
    ASSERT_NO_FATAL_FAILURE(startOnline());
    makeQueue();
    session->setOnline(false, false);
    ASSERT_FALSE(session->isOnline());
    queue->sendQueue();
    EXPECT_TRUE(hooksAre({"queueEmptied"}));

    writeQueueOpenFile(base / "Open" / "batch", {1});
    queue->processAndEnqueue(base / "Open" / "batch", JsonWrapperPtr());
    queue->sendQueue();
    EXPECT_TRUE(hooksAre({"queueEmptied", "transientFailure"}));
    EXPECT_TRUE(drainNamedQueues());
    EXPECT_TRUE(route.received().empty());
    EXPECT_EQ(batchFiles(), std::vector<std::string>{"batch"});
}

TEST_F(TextFileQueueLoopbackTest, AProducerCyclingBatchesWhileSendsSucceedLosesNoEntry)
{
    ASSERT_NO_FATAL_FAILURE(startOnline());
    makeQueue();
    constexpr int kBatches = 30;
    constexpr int kPerBatch = 4;
    produceQueueBatches(*queue, kBatches, kPerBatch);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return batchFiles().empty() && !queue->hooks().empty()
                                               && queue->hooks().back() == "queueEmptied"; },
                                  60s));
    std::set<int> delivered;
    for (const nlohmann::json& batch : receivedBatches()) {
        for (int n : queueEntriesOf(batch)) {
            delivered.insert(n);
        }
    }
    EXPECT_EQ(delivered.size(), static_cast<std::size_t>(kBatches * kPerBatch));
}
