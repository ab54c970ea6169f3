// The request queue of a test server: requests that stay silent once
// started, so the test decides when each one ends.

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Server/AuthToken.h"
#include "Keldar/Server/RequestQueue.h"
#include "Keldar/Server/tests/TestServer.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using VelmorTest::CoreLogCapture;
using VelmorTest::TestRequest;
using VelmorTest::TestServer;

// Holds one test server and the bookkeeping that lets a test name requests by tag. A push() may
// start a request and finish() ends it; running() and journal() then show what the queue did in
// response.
class RequestQueueTest : public ::testing::Test {
protected:
    // A silent request named by its tag, which the journal records when it
    // fails or closes.
    boost::shared_ptr<TestRequest> makeRequest(const std::string& tag)
    {
        auto request = boost::make_shared<TestRequest>(server, "/device/" + tag);
        TestRequest::Script silent;
        silent.silent = true;
        request->play(silent);
        request->getSignals().failure.connect([this, tag](const RequestPtr&) { record("failure " + tag); });
        // Keyed by address, without keeping the request alive. running() looks tags up with at(),
        // which throws for a request that was not made here.
        tags_[request.get()] = tag;
        return request;
    }

    void push(const boost::shared_ptr<TestRequest>& request, int priority)
    {
        // Plain numbers let the tables below mix priorities; a larger number starts sooner.
        queue()->push(request, static_cast<RequestPriority>(priority));
        EXPECT_LE(queue()->progressingRequests().size(), RequestQueue::MaxInFlight);
    }

    // The tags of the requests in flight, in the order they started.
    std::vector<std::string> running()
    {
        std::vector<std::string> tags;
        for (const auto& request : queue()->progressingRequests())
            tags.push_back(tags_.at(request.get()));
        return tags;
    }

    void record(const std::string& what)
    {
        // Locked for reading as well as writing, so a failure signalled on another thread cannot
        // disturb the list while journal() copies it.
        std::lock_guard<std::mutex> lock(mutex_);
        journal_.push_back(what);
    }
    std::vector<std::string> journal()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return journal_;
    }

    boost::shared_ptr<RequestQueue> queue() { return server->requestQueue(); }

    // The transport's end of a started request.
    static void finish(const RequestPtr& request)
    {
        // A 200 closes the request well, which frees its slot in a queue that still exists.
        static_cast<TestRequest&>(*request).respond(200);
    }

    boost::shared_ptr<TestServer> server = boost::make_shared<TestServer>();
    std::map<const Request*, std::string> tags_;
    std::mutex mutex_;
    std::vector<std::string> journal_;
};

TEST_F(RequestQueueTest, StartsByPriorityThenPushOrderWithFourInFlight)
{
    const std::vector<std::pair<std::string, int>> pushes{{"a1", 1}, {"b4", 4}, {"c2", 2}, {"d2", 2},
                                                          {"e5", 5}, {"f0", 0}, {"g4", 4}};
    std::vector<boost::shared_ptr<TestRequest>> requests;
    // The first four find free slots and start whatever their priority, so a1 runs although e5
    // comes later with a higher one. e5, f0 and g4 have to wait.
    for (const auto& [tag, priority] : pushes) {
        requests.push_back(makeRequest(tag));
        push(requests.back(), priority);
        EXPECT_EQ(requests.back()->getStatus(), Request::enqueued);
    }
    EXPECT_EQ(running(), (std::vector<std::string>{"a1", "b4", "c2", "d2"}));
    EXPECT_EQ(queue()->pendingCount(), 3u);

    std::vector<std::string> startedNext;
    for (int i = 0; i < 3; ++i) {
        // Ending the oldest frees one slot, and the queue refills it before respond() returns: a1
        // gives way to e5, b4 to g4, c2 to f0. The newcomer is last in start order, hence back().
        finish(queue()->progressingRequests().front());
        EXPECT_EQ(queue()->progressingRequests().size(), 4u);
        startedNext.push_back(running().back());
    }
    EXPECT_EQ(startedNext, (std::vector<std::string>{"e5", "g4", "f0"}));
    for (const auto& request : requests)
        EXPECT_EQ(request->starts.load(), 1);
}

TEST_F(RequestQueueTest, APushWhileOfflineFailsItAndEveryWaitingRequest)
{
    for (const auto& [tag, priority] : std::vector<std::pair<std::string, int>>{
             {"r1", 3}, {"r2", 3}, {"r3", 3}, {"r4", 3}, {"w1", 1}, {"w5", 5}, {"w3a", 3}, {"w3b", 3}})
        push(makeRequest(tag), priority);
    ASSERT_EQ(queue()->pendingCount(), 4u);

    CoreLogCapture log;
    server->online = false;
    auto late = makeRequest("late");
    // This push makes the queue act on the lost connection. The new request fails first, then the
    // waiting ones in the order they would have started: the 5, the two 3s as pushed, the 1. The
    // four in flight go on.
    push(late, 5);

    EXPECT_EQ(late->getStatus(), Request::badClosed);
    EXPECT_EQ(late->getErrorMessage(), "Could not connect to the Server");
    EXPECT_EQ(journal(), (std::vector<std::string>{"failure late", "failure w5", "failure w3a", "failure w3b",
                                                   "failure w1"}));
    EXPECT_EQ(queue()->pendingCount(), 0u);
    EXPECT_EQ(running(), (std::vector<std::string>{"r1", "r2", "r3", "r4"}));
    // One line for each of the four waiting requests; the late one gets the separate warning
    // checked below.
    EXPECT_EQ(log.matching("told that uncancelled request").size(), 4u);
    const auto offline = log.matching("not enqueing " + late->getUrl() + " because Server(Test server, ");
    ASSERT_EQ(offline.size(), 1u);
    EXPECT_EQ(offline[0].level, "WARN");
    EXPECT_EQ(offline[0].channel, "RequestQueue");
}

// While held (a new login runs) the waiting requests stay, and an offline
// queue still fails them; let go, they start, each with the session of its
// start rather than the one it was pushed with.
TEST_F(RequestQueueTest, AHeldQueueStartsNothingAndARequestGoesWithTheSessionOfItsStart)
{
    const auto tokens = boost::make_shared<AuthTokenController>(server);
    server->setMiddlewareTokenController(tokens);
    const AuthTokenPtr token = tokens->getToken();
    token->setOnlineSession("old-session", Time::currentSteadyTime() + std::chrono::minutes(5));
    queue()->setHeld(true);
    std::vector<boost::shared_ptr<TestRequest>> requests;
    for (const char* tag : {"h1", "h2"}) {
        requests.push_back(makeRequest(tag));
        // Applied while the old session is current, so the cookie checked below tells whether the
        // session is settled at push or at start.
        token->applyTo(*requests.back());
        push(requests.back(), 3);
    }
    EXPECT_TRUE(running().empty());
    EXPECT_EQ(queue()->pendingCount(), 2u);

    token->setOnlineSession("new-session", Time::currentSteadyTime() + std::chrono::minutes(5));
    queue()->setHeld(false);
    EXPECT_EQ(running(), (std::vector<std::string>{"h1", "h2"}));
    for (const auto& request : requests) {
        EXPECT_EQ(request->starts.load(), 1);
        EXPECT_EQ(request->getRequestHeaders().at("Cookie"), "JSESSIONID=new-session");
    }

    queue()->setHeld(true);
    auto waiting = makeRequest("w");
    push(waiting, 3);
    EXPECT_EQ(waiting->getStatus(), Request::enqueued);
    server->online = false;
    // No push follows the loss of connection here, so it is the tick that fails the request, even
    // though the queue is held.
    queue()->tick();
    EXPECT_EQ(waiting->getStatus(), Request::badClosed);
    EXPECT_EQ(waiting->starts.load(), 0);
    EXPECT_EQ(journal(), std::vector<std::string>{"failure w"});
    server->setMiddlewareTokenController({});
}

TEST_F(RequestQueueTest, CancellingAWaitingRequestClosesItQuietly)
{
    std::vector<boost::shared_ptr<TestRequest>> running;
    // Fills the four slots so that the next request has to wait. The local vector hides the
    // fixture's running(), which is why the queue is asked directly further down.
    for (int i = 0; i < 4; ++i) {
        running.push_back(makeRequest("r" + std::to_string(i)));
        push(running.back(), 3);
    }
    auto waiting = makeRequest("waiting");
    push(waiting, 3);

    CoreLogCapture log;
    queue()->cancel(waiting);
    EXPECT_EQ(waiting->getStatus(), Request::badClosed);
    EXPECT_EQ(waiting->getErrorMessage(), "Cancelled");
    EXPECT_TRUE(waiting->isCancelled());
    EXPECT_EQ(waiting->starts.load(), 0);
    EXPECT_TRUE(log.onChannel("RequestQueue").empty());

    // The queue's cancel acts on waiting requests; one in flight keeps its slot, its status and
    // its uncancelled flag.
    queue()->cancel(running[0]);
    EXPECT_EQ(running[0]->getStatus(), Request::enqueued);
    EXPECT_EQ(queue()->progressingRequests().size(), 4u);
    EXPECT_FALSE(running[0]->isCancelled());
}

TEST_F(RequestQueueTest, ABodyThatVanishedFailsOnlyItsRequest)
{
    for (int i = 0; i < 4; ++i)
        push(makeRequest("r" + std::to_string(i)), 3);
    const auto body = DataPaths::getPostDataPath() / "vanishing";
    LocalStorage().openWrite(body, Zyr::Crypto::KeyType::Default, body, LocalStorage::Truncate);
    auto bodied = makeRequest("bodied");
    bodied->setScrambledPostDataFile(body, Request::JsonPostData(), true);
    push(bodied, 5);
    auto next = makeRequest("next");
    push(next, 3);
    // Removed after the push, so the loss shows up when the queue tries to start the request and
    // not before.
    boost::filesystem::remove(body);

    CoreLogCapture log;
    // Frees one slot. bodied is tried first for its priority 5 and fails, and the same slot then
    // goes to next, so one bad body does not block those behind it.
    finish(queue()->progressingRequests().front());
    EXPECT_EQ(bodied->getStatus(), Request::badClosed);
    EXPECT_EQ(bodied->getErrorMessage(), "Could not read the request body");
    EXPECT_EQ(running(), (std::vector<std::string>{"r1", "r2", "r3", "next"}));
    EXPECT_EQ(next->starts.load(), 1);
    const auto lines = log.matching("Could not start Request(");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "RequestQueue");
    EXPECT_TRUE(log.matching("told that uncancelled request").empty());
}

TEST_F(RequestQueueTest, ARequestOutlivingItsQueueReachesNothing)
{
    auto request = makeRequest("orphan");
    {
        // A separate queue that hides the fixture's queue(). It is destroyed at the end of the
        // block with its request still in flight, so the finish below has no queue to report to.
        auto queue = boost::make_shared<RequestQueue>(server);
        queue->push(request, RequestPriority::Normal);
        EXPECT_EQ(request->starts.load(), 1);
    }
    CoreLogCapture log;
    finish(request);
    EXPECT_EQ(request->getStatus(), Request::goodClosed);
    EXPECT_TRUE(log.onChannel("RequestQueue").empty());
}

TEST(RequestQueuePriorityQueue, RanksByPriorityThenSequenceAndRemovesByIdentity)
{
    RequestQueue::PriorityQueueType pending;
    std::vector<RequestPtr> requests;
    const std::vector<int> priorities{3, 3, 5, 0, 3, 5};
    // Sequences run from 1, so index 4 is sequence 5. Once that is removed, the fives leave as 3,
    // 6, the threes as 1, 2 and the zero as 4.
    for (std::size_t i = 0; i < priorities.size(); ++i) {
        requests.push_back(boost::make_shared<TestRequest>());
        pending.push({static_cast<RequestPriority>(priorities[i]), static_cast<std::int64_t>(i + 1), requests[i]});
    }
    EXPECT_TRUE(pending.remove(requests[4]));
    // A second removal finds nothing and says so, even though entries of equal priority remain.
    EXPECT_FALSE(pending.remove(requests[4]));
    std::vector<std::int64_t> order;
    while (!pending.empty())
        order.push_back(pending.pop().sequence);
    EXPECT_EQ(order, (std::vector<std::int64_t>{3, 6, 1, 2, 4}));
}

} // namespace
