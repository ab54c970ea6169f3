// The library management controller: library ids in the path, bodies under
// their operation names, the typed answers the library editor and the
// library actions read, and a released server.

#include "Keldar/Generated/ServerModel/AddNodeToLibraryRequest.h"
#include "Keldar/Generated/ServerModel/ChangeLibrarySyncStatusRequest.h"
#include "Keldar/ServerModelImpl/DeviceLibraryManagementController.h"
#include "Keldar/Generated/ServerModel/LibraryDTO.h"
#include "Keldar/Server/tests/ControllerTestSupport.h"
#include "Keldar/Server/tests/TestServer.h"

#include <gtest/gtest.h>

namespace {

using namespace ServerModel;
using VelmorTest::asTest;
using VelmorTest::settleMainWorkerQueue;
using VelmorTest::TestServer;

class DeviceLibraryManagementControllerTest : public ::testing::Test {
protected:
    std::string lastPath() const { return server->testFactory()->paths().back(); }

    template <class Response>
    std::function<void(const boost::shared_ptr<Response>&)> collect(std::vector<boost::shared_ptr<Response>>& into)
    {
        return [&into](const boost::shared_ptr<Response>& response) { into.push_back(response); };
    }

    std::function<void(const RequestPtr&)> failed()
    {
        return [this](const RequestPtr& request) { failures.push_back(request); };
    }

    boost::shared_ptr<TestServer> server = boost::make_shared<TestServer>();
    DeviceLibraryManagementControllerPtr controller = boost::make_shared<DeviceLibraryManagementController>(server);
    std::vector<RequestPtr> failures;
};

TEST_F(DeviceLibraryManagementControllerTest, DeleteLibraryIsAGetOfTheDecimalId)
{
    for (const auto& [id, path] : std::vector<std::pair<int64_t, std::string>>{
             {1234, "/device/devicelibraries/deletelibrary/1234"},
             {0, "/device/devicelibraries/deletelibrary/0"},
             {-7, "/device/devicelibraries/deletelibrary/-7"},
             {9007199254740993, "/device/devicelibraries/deletelibrary/9007199254740993"}}) {
        SCOPED_TRACE(id);
        auto request = controller->makeRequestForDeleteLibrary(id);
        ASSERT_TRUE(request);
        EXPECT_EQ(lastPath(), path);
        EXPECT_EQ(request->getUrl(), TestServer::Address + path);
        EXPECT_FALSE(request->isPost());
    }
}

TEST_F(DeviceLibraryManagementControllerTest, RemoveLibraryKeepsItsTextInOneEncodedSegment)
{
    const std::string prefix = "/device/devicelibraries/removelibrary/";
    for (const auto& [text, segment] : std::vector<std::pair<std::string, std::string>>{
             {"a/b c", "a%2Fb%20c"},
             {"Lib-42_x.y~z", "Lib-42_x.y~z"}, // a plain id goes out as it is
             {"../deletelibrary/9", "..%2Fdeletelibrary%2F9"},
             {"x?all=1#top", "x%3Fall%3D1%23top"},
             {"{id}", "%7Bid%7D"},
             {"..", "%2E%2E"},
             {"", ""}}) {
        SCOPED_TRACE(text);
        auto request = controller->removeLibrary(
            text, [](const RequestPtr&) {}, failed(), RequestPriority::Normal, false);
        ASSERT_TRUE(request);
        EXPECT_EQ(lastPath(), prefix + segment);
        // The URL keeps the text in the last segment, with no query or fragment.
        const std::string url = request->getUrl();
        const std::string base = TestServer::Address + prefix;
        ASSERT_EQ(url.rfind(base, 0), 0u) << url;
        EXPECT_EQ(url.find_first_of("/?#", base.size()), std::string::npos) << url;
        EXPECT_FALSE(request->isPost());
    }
}

TEST_F(DeviceLibraryManagementControllerTest, NodeRequestsCarryExactlyTheirTwoIds)
{
    auto add = AddNodeToLibraryRequest::make();
    EXPECT_EQ(add->toString(), "{}");
    add->setLibraryId(12);
    add->setChannelNodeId(3456);
    auto request = asTest(controller->makeRequestForAddNodeToLibrary(add));
    ASSERT_TRUE(request);
    EXPECT_EQ(lastPath(), "/device/devicelibraries/addNodeToLibrary");
    EXPECT_EQ(request->getScrambledPostDataFile().filename(), "addNodeToLibrary");
    EXPECT_EQ(JsonValue::parse(request->bodyText()), JsonValue::parse(R"({"channelNodeId": 3456, "libraryId": 12})"));
}

TEST_F(DeviceLibraryManagementControllerTest, AnEmptyLibraryGivesAGetWithoutBody)
{
    auto request = controller->saveLibrary(
        LibraryDTOPtr(), [](const SaveLibraryResponsePtr&) {}, failed(), RequestPriority::Normal, false);
    ASSERT_TRUE(request);
    EXPECT_EQ(lastPath(), "/device/devicelibraries/saveLibrary");
    EXPECT_FALSE(request->isPost());
}

TEST_F(DeviceLibraryManagementControllerTest, TypedAnswersReachTheCallerAsTheirRecords)
{
    std::vector<SaveLibraryResponsePtr> saved;
    auto library = LibraryDTO::make();
    library->setName("Board papers");
    auto save = asTest(controller->saveLibrary(library, collect(saved), failed(), RequestPriority::Normal, false));
    EXPECT_EQ(save->bodyText(), library->toString());
    save->respond(200, {R"({"succeeded": false, "message": "Name taken"})"});
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_FALSE(saved[0]->getSucceeded());
    EXPECT_TRUE(saved[0]->hasSucceeded());
    EXPECT_EQ(saved[0]->getMessage(), "Name taken");
    EXPECT_FALSE(saved[0]->hasId());

    std::vector<DeleteLibraryResponsePtr> deleted;
    asTest(controller->deleteLibrary(5, collect(deleted), failed(), RequestPriority::Normal, false))
        ->respond(200, {R"({"succeeded": true})"});
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_TRUE(deleted[0]->getSucceeded());

    std::vector<RemoveNodeFromLibraryResponsePtr> removed;
    asTest(controller->removeNodeFromLibrary(RemoveNodeFromLibraryRequest::make(), collect(removed), failed(),
                                             RequestPriority::Normal, false))
        ->respond(200, {R"({"message": "Not in the library"})"});
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_FALSE(removed[0]->hasSucceeded());
    EXPECT_FALSE(removed[0]->getSucceeded());
    EXPECT_TRUE(failures.empty());

    auto refused = asTest(controller->deleteLibrary(6, collect(deleted), failed(), RequestPriority::Normal, false));
    refused->respond(403, {R"({"succeeded": true})"});
    EXPECT_EQ(deleted.size(), 1u);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], refused);
}

TEST_F(DeviceLibraryManagementControllerTest, AnUnqueuedRequestKeepsItsCallbacksUntilItIsSent)
{
    RequestPtr succeeded;
    auto request = asTest(controller->addNodeToLibrary(
        AddNodeToLibraryRequest::make(), [&](const RequestPtr& r) { succeeded = r; }, failed(),
        RequestPriority::Normal, false));
    settleMainWorkerQueue();
    EXPECT_TRUE(server->enqueued().empty());

    request->enqueue(RequestPriority::Normal);
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return server->enqueued().size() == 1; }));
    request->respond(200);
    EXPECT_EQ(succeeded, request);

    auto sync = ChangeLibrarySyncStatusRequest::make();
    sync->setLibraryId(12);
    sync->setShouldSync(true);
    auto queued = controller->changeLibrarySyncStatus(
        sync, [](const RequestPtr&) {}, failed(), RequestPriority::High, true);
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return server->enqueued().size() == 2; }));
    EXPECT_EQ(server->enqueued()[1].request, queued);
    EXPECT_EQ(server->enqueued()[1].priority, RequestPriority::High);
}

} // namespace
