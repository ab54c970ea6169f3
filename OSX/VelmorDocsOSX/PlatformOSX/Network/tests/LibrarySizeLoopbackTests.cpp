// The library size check end to end: the node-size request of a logged-in
// session against the loopback server, answered, refused or unanswered,
// compared with a device library of the session's data store.

#include "Keldar/Data/DeviceLibraries.h"
#include "Keldar/Data/DeviceLibrary.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Server/RequestQueue.h"
#include "Keldar/ServerModelImpl/DeviceLibraryManagementController.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "TestSupport/Loopback/LibrarySizeModel.h"

#include <boost/make_shared.hpp>

#include <mutex>
#include <optional>
#include <tuple>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

using SizeAnswer = std::tuple<std::int64_t, std::int64_t, std::int64_t>;

// The callback's answers, and when the request behind them has closed.
class SizeAnswers {
public:
    ServerModel::DeviceLibraryManagementController::NodeSizeCallback callback()
    {
        return [this](std::int64_t node, std::int64_t library, std::int64_t cap) {
            std::lock_guard<std::mutex> lock(mutex_);
            answers_.emplace_back(node, library, cap);
        };
    }
    std::vector<SizeAnswer> answers() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return answers_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<SizeAnswer> answers_;
};

class LibrarySizeLoopbackTest : public LoggedInLoopbackTest {
protected:
    void start()
    {
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore());
        ASSERT_EQ(session->getDataStore(), store) << "the login makes the store the check reads";
        // One device library of id 30 and size 777.
        store->getDeviceLibraries()->libraryFetchResponse(JsonWrapper(JsonObject{{"id", 30}, {"size", 777}}));
    }

    // A document of its own size 5000.
    static NodePtr document(NodeID::value_t id)
    {
        const NodePtr node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), "Report.pdf");
        node->setSizeBytes(5000);
        return node;
    }

    // Checks and waits until the callback has answered or, when none is
    // expected, until the server saw the request and the session's queue
    // has closed it (its handler runs before the queue hears of the close):
    // the answers it gave.
    std::vector<SizeAnswer> check(std::int64_t libraryId, NodeID::value_t nodeId, bool answerExpected = true)
    {
        SizeAnswers answers;
        const std::string path = "/device/ChannelNodeSize/" + std::to_string(nodeId);
        const std::size_t sentBefore = requestsTo("GET", path).size();
        session->getDeviceLibraryManagementController()->checkNodeSizeAgainstLibrary(libraryId, document(nodeId),
                                                                                      answers.callback());
        const boost::shared_ptr<RequestQueue> queue = session->getRequestQueue();
        EXPECT_TRUE(pumpMainLoopUntil(
            [&] {
                if (answerExpected) {
                    return !answers.answers().empty();
                }
                return requestsTo("GET", path).size() > sentBefore && queue->pendingCount() == 0
                       && queue->progressingRequests().empty();
            },
            30s));
        EXPECT_TRUE(drainNamedQueues(30s));
        return answers.answers();
    }

    LibrarySizeModel sizes{server, model};
};

} // namespace

TEST_F(LibrarySizeLoopbackTest, TheCallbackGetsTheServersSizeOrTheNodesOwnAndTheCapInBytes)
{
    ASSERT_NO_FATAL_FAILURE(start());
    sizes.setAnswer(501, R"({"size": 123456, "librarysizecap": 250})");
    sizes.setAnswer(502, R"({"size": 42})");
    sizes.setAnswer(503, R"({"librarysizecap": 1})");
    sizes.setAnswer(504, R"({})");

    const struct {
        NodeID::value_t node;
        SizeAnswer expected;
    } cases[] = {
        {501, {123456, 777, 262144000}},
        {502, {42, 777, -1}},
        {503, {5000, 777, 1048576}},
        {504, {5000, 777, -1}},
        {505, {5000, 777, -1}}, // 404: the node's own size
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check(30, c.node), std::vector<SizeAnswer>{c.expected}) << c.node;
    }
    EXPECT_EQ(requestsTo("GET", "/device/ChannelNodeSize/501").size(), 1u);
}

TEST_F(LibrarySizeLoopbackTest, AnUnknownLibraryGetsNoCallbackAndAnUnreachableServerTheNodesOwnSize)
{
    ASSERT_NO_FATAL_FAILURE(start());
    sizes.setAnswer(501, R"({"size": 123456, "librarysizecap": 250})");

    EXPECT_TRUE(check(31, 501, false).empty());

    server.stopListening();
    EXPECT_EQ(check(30, 501), (std::vector<SizeAnswer>{{5000, 777, -1}}));
    server.resumeListening();
}
