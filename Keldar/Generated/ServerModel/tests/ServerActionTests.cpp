// Server actions: the request the node actions build, the reply they read,
// the two enumerations and the one endpoint.

#include "Keldar/Generated/ServerModel/EntityChange.h"
#include "Keldar/Generated/ServerModel/EntityHandle.h"
#include "Keldar/Generated/ServerModel/ServerAction.h"
#include "Keldar/ServerModelImpl/ServerActionController.h"
#include "Keldar/Generated/ServerModel/ServerActionRequest.h"
#include "Keldar/Generated/ServerModel/ServerActionResponse.h"
#include "Keldar/Generated/ServerModel/ServerActionResult.h"
#include "Keldar/Server/tests/ControllerTestSupport.h"
#include "Keldar/Server/tests/TestServer.h"

#include <gtest/gtest.h>

namespace {

using namespace ServerModel;
using VelmorTest::asTest;
using VelmorTest::TestServer;

EntityHandlePtr handle(int64_t id)
{
    auto h = EntityHandle::make();
    h->setId(id);
    h->setType("com.velmor.zyr.model.ChannelNode");
    return h;
}

ServerActionRequestPtr renameRequest()
{
    auto action = ServerAction::make();
    action->setActionType(ServerActionType_rename);
    action->setEntities({handle(42)});
    action->setNewName("Budget 2025.xlsx");
    auto request = ServerActionRequest::make();
    request->setAction(action);
    return request;
}

TEST(ServerActionRecordTest, ARenameSerialisesToActionTypeEntitiesAndName)
{
    EXPECT_EQ(JsonValue(renameRequest()->getRawObjectCopy()), JsonValue::parse(R"({"action": {
        "actionType": "rename",
        "entities": [{"id": 42, "type": "com.velmor.zyr.model.ChannelNode"}],
        "newName": "Budget 2025.xlsx"}})"));
    EXPECT_FALSE(renameRequest()->getAction()->hasNewParent());
}

TEST(ServerActionRecordTest, ActionTypesAreLowerCamelCase)
{
    const std::vector<std::pair<std::string, int>> words{
        {"create", 1}, {"update", 2}, {"createFolder", 3}, {"delete", 4}, {"rename", 5}, {"move", 6},
        {"copy", 7}, {"CreateFolder", 0}, {"createfolder", 0}, {"", 0}};
    for (const auto& [word, value] : words) {
        EXPECT_EQ(ServerActionTypeFromString(word), value) << word;
        auto action = ServerAction::make(JsonWrapper::make(JsonValue{{"actionType", word}}));
        EXPECT_EQ(action->getActionType(), value) << word;
    }
    auto action = ServerAction::make();
    action->setActionType(static_cast<ServerActionType>(3));
    EXPECT_EQ(action->getString("actionType"), "createFolder");
}

TEST(ServerActionRecordTest, ResultCodesAreUpperCamelCaseSpelledAsTheServerDoes)
{
    const std::vector<std::pair<std::string, int>> words{
        {"Success", 1}, {"InvalidInput", 2}, {"NotFound", 3}, {"NotSupported", 4}, {"AlreadyExists", 5},
        {"UnknownError", 6}, {"Unauthorised", 7}, {"SuccessButResultNotVisible", 8}, {"PartiallyComplete", 9},
        {"Unauthorized", 0}, {"success", 0}, {"", 0}};
    for (const auto& [word, value] : words) {
        SCOPED_TRACE(word);
        EXPECT_EQ(ServerActionResultCodeFromString(word), value);
        auto result = ServerActionResult::make(JsonWrapper::make(JsonValue{{"resultCode", word}}));
        EXPECT_EQ(result->getResultCode(), value);
        if (value) {
            EXPECT_EQ(ServerActionResultCodeToString(static_cast<ServerActionResultCode>(value)), word);
        }
    }
    EXPECT_EQ(ServerActionResultCodeToString(ServerActionResultCode_None), "");
    EXPECT_EQ(ServerActionResultCodeToString(static_cast<ServerActionResultCode>(10)), "");
}

TEST(ServerActionRecordTest, ASuccessfulReplyWithoutChanges)
{
    auto reply
        = ServerActionResponse::make(JsonWrapper::make(R"({"success": true, "result": {"resultCode": "Success"}})"));
    EXPECT_TRUE(reply->isSuccess());
    ASSERT_TRUE(reply->getResult());
    EXPECT_EQ(reply->getResult()->getResultCode(), ServerActionResultCode_Success);
    EXPECT_TRUE(reply->getResult()->getNodeChanges().empty());
    EXPECT_FALSE(reply->getResult()->getNodes());
}

TEST(ServerActionRecordTest, ChangedNodesAreFoundByTheirIdText)
{
    auto result = ServerActionResult::make(JsonWrapper::make(R"({
        "nodeChanges": [{"entityChangeType": "update", "handle": {"id": 17, "type": "t"}},
                        {"entityChangeType": "childrenchanged", "handle": {"id": 3, "type": "t"}}],
        "nodes": {"17": {"id": 17, "name": "renamed"}}, "message": "done", "progress": 1.0})"));
    const auto changes = result->getNodeChanges();
    ASSERT_EQ(changes.size(), 2u);
    const auto nodes = result->getNodes();
    ASSERT_TRUE(nodes);
    const auto renamed = nodes->getSubObject(std::to_string(changes[0]->getHandle()->getId()));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->getString("name"), "renamed");
    EXPECT_FALSE(nodes->hasKey(std::to_string(changes[1]->getHandle()->getId())));
    EXPECT_EQ(result->getMessage(), "done");
    EXPECT_EQ(result->getProgress(), 1.0);
}

class ServerActionControllerTest : public ::testing::Test {
protected:
    RequestPtr perform(ServerActionControllerBase& c, const ServerActionRequestPtr& body, bool enqueue)
    {
        return c.performAction(
            body, [this](const ServerActionResponsePtr& r) { replies.push_back(r); },
            [this](const RequestPtr& r) { failures.push_back(r); }, RequestPriority::High, enqueue);
    }

    boost::shared_ptr<TestServer> server = boost::make_shared<TestServer>();
    ServerActionControllerPtr controller = boost::make_shared<ServerActionController>(server);
    std::vector<ServerActionResponsePtr> replies;
    std::vector<RequestPtr> failures;
};

TEST_F(ServerActionControllerTest, PerformActionPostsTheRequestRecord)
{
    const auto body = renameRequest();
    auto request = asTest(perform(*controller, body, true));
    ASSERT_TRUE(request);
    EXPECT_EQ(server->testFactory()->paths(), std::vector<std::string>{"/device/action/performAction"});
    EXPECT_TRUE(request->isPost());
    EXPECT_EQ(request->getPostDataType(), "application/json");
    EXPECT_EQ(request->getScrambledPostDataFile().filename(), "performAction");
    EXPECT_EQ(request->bodyText(), body->toString());
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return server->enqueued().size() == 1; }));
    EXPECT_EQ(server->enqueued()[0].priority, RequestPriority::High);

    EXPECT_FALSE(controller->makeRequestForPerformAction(ServerActionRequestPtr())->isPost());
}

TEST_F(ServerActionControllerTest, EachReplyObjectIsOneCallback)
{
    auto twoReplies = asTest(perform(*controller, renameRequest(), false));
    twoReplies->deliver({R"([{"success": true}, {"success": false}])"});
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_TRUE(replies[0]->isSuccess());
    EXPECT_FALSE(replies[1]->isSuccess());

    auto noObject = asTest(perform(*controller, renameRequest(), false));
    noObject->deliver({"true"});
    EXPECT_EQ(replies.size(), 2u);
    EXPECT_TRUE(failures.empty());
}

class NoRequestActionController : public ServerActionController {
public:
    using ServerActionController::ServerActionController;
    RequestPtr makeRequestForPerformAction(const ServerActionRequestPtr&) override { return {}; }
};

TEST_F(ServerActionControllerTest, NoServerOrNoRequestGivesNoneAndNoCallback)
{
    NoRequestActionController noRequests(server);
    RequestPtr request;
    EXPECT_NO_THROW(request = perform(noRequests, renameRequest(), true));
    EXPECT_FALSE(request);

    server.reset();
    EXPECT_FALSE(controller->makeRequestForPerformAction(renameRequest()));
    EXPECT_FALSE(perform(*controller, renameRequest(), true));
    EXPECT_TRUE(replies.empty());
    EXPECT_TRUE(failures.empty());
}

} // namespace
