// The share-link controller as the pattern of every generated controller:
// paths, bodies, callbacks, queueing and a released server.

#include "Keldar/ServerModelImpl/DeviceLinkController.h"
#include "Keldar/Generated/ServerModel/EntityHandle.h"
#include "Keldar/Server/tests/ControllerTestSupport.h"
#include "Keldar/Server/tests/TestServer.h"

#include <gtest/gtest.h>

namespace {

using namespace ServerModel;
using VelmorTest::asTest;
using VelmorTest::settleMainWorkerQueue;
using VelmorTest::TestRequest;
using VelmorTest::TestServer;
using VelmorTest::upperCaseEscapes;

class DeviceLinkControllerTest : public ::testing::Test {
protected:
    RequestPtr getLink(const std::string& token, bool enqueue = false)
    {
        return controller->getLink(
            token, [this](const LinkPtr& link) { links.push_back(link); },
            [this](const RequestPtr& request) { failures.push_back(request); }, RequestPriority::Normal, enqueue);
    }

    boost::shared_ptr<TestServer> server = boost::make_shared<TestServer>();
    DeviceLinkControllerPtr controller = boost::make_shared<DeviceLinkController>(server);
    std::vector<LinkPtr> links;
    std::vector<RequestPtr> failures;
};

TEST_F(DeviceLinkControllerTest, GetLinkIsAGetOfTheEncodedTokenInOneSegment)
{
    struct Case {
        std::string token;
        std::string path;
    };
    const std::vector<Case> cases{
        {"a/b?c", "/device/link/getLink/$a%2Fb%3Fc"},
        {"Tk-9_x", "/device/link/getLink/$Tk-9_x"},
        {"", "/device/link/getLink/$"},
        {"..", "/device/link/getLink/$%2E%2E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        auto request = asTest(controller->makeRequestForGetLink(c.token));
        ASSERT_TRUE(request);
        EXPECT_EQ(server->testFactory()->paths().back(), c.path);
        EXPECT_EQ(upperCaseEscapes(request->getUrl()), TestServer::Address + c.path);
        EXPECT_FALSE(request->isPost());
    }
}

TEST_F(DeviceLinkControllerTest, CreateLinkPostsTheOptionsStagedUnderTheOperationName)
{
    auto options = CreateLinkOptions::make();
    options->setAuthLevel(LinkAuthLevel_PROTECTED);
    options->setExpiresInSecondsFromNow(7 * 86400);
    auto target = EntityHandle::make();
    target->setId(42);
    target->setType("com.velmor.zyr.model.ChannelNode");
    options->setTarget(target);

    auto request = asTest(controller->createLink(
        options, [](const LinkPtr&) {}, [](const RequestPtr&) {}, RequestPriority::Normal, false));
    ASSERT_TRUE(request);
    EXPECT_EQ(server->testFactory()->paths(), std::vector<std::string>{"/device/link/createLink"});
    EXPECT_TRUE(request->isPost());
    EXPECT_EQ(request->getPostDataType(), "application/json");
    EXPECT_EQ(request->getScrambledPostDataFile().filename(), "createLink");
    EXPECT_EQ(request->bodyText(), options->toString());

    auto withoutBody = controller->makeRequestForCreateLink(CreateLinkOptionsPtr());
    ASSERT_TRUE(withoutBody);
    EXPECT_FALSE(withoutBody->isPost());
}

TEST_F(DeviceLinkControllerTest, AReleasedServerGivesNoRequestAndNoCallback)
{
    const auto factory = server->testFactory();
    server.reset();
    EXPECT_FALSE(controller->makeRequestForGetLink("t"));
    EXPECT_FALSE(controller->makeRequestForCreateLink(CreateLinkOptions::make()));
    EXPECT_FALSE(getLink("t", true));
    bool called = false;
    EXPECT_FALSE(controller->createLink(
        CreateLinkOptions::make(), [&](const LinkPtr&) { called = true; }, [&](const RequestPtr&) { called = true; },
        RequestPriority::Normal, true));
    EXPECT_TRUE(factory->paths().empty());
    EXPECT_FALSE(called);
    EXPECT_TRUE(links.empty());
    EXPECT_TRUE(failures.empty());
}

TEST_F(DeviceLinkControllerTest, WithoutEnqueueTheRequestIsWiredButNotQueued)
{
    auto request = asTest(getLink("t", false));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->attached().size(), 1u);
    EXPECT_EQ(request->getSignals().failure.num_slots(), 1u);
    EXPECT_EQ(request->getSignals().success.num_slots(), 0u);
    settleMainWorkerQueue();
    EXPECT_TRUE(server->enqueued().empty());
    EXPECT_EQ(request->getStatus(), Request::newRequest);

    auto queued = getLink("u", true);
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return server->enqueued().size() == 1; }));
    EXPECT_EQ(server->enqueued()[0].request, queued);
    EXPECT_EQ(server->enqueued()[0].priority, RequestPriority::Normal);
}

TEST_F(DeviceLinkControllerTest, TheResponseDecidesWhichCallbackRuns)
{
    auto twoLinks = asTest(getLink("t"));
    twoLinks->respond(200, {R"([{"token": "one", "fullUrl": "https://x/1"}, )", R"({"token": "two"}])"});
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0]->getToken(), "one");
    EXPECT_EQ(links[0]->getFullUrl(), "https://x/1");
    EXPECT_EQ(links[1]->getToken(), "two");
    EXPECT_FALSE(links[1]->hasTransientPassword());
    EXPECT_TRUE(failures.empty());

    links.clear();
    auto notFound = asTest(getLink("t"));
    notFound->respond(404, {R"({"token": "ignored"})"});
    EXPECT_TRUE(links.empty());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], notFound);

    failures.clear();
    auto empty = asTest(getLink("t"));
    empty->respond(200);
    EXPECT_TRUE(links.empty());
    EXPECT_TRUE(failures.empty());
}

TEST_F(DeviceLinkControllerTest, TheSuccessRecordSharesTheParsedObject)
{
    auto request = asTest(getLink("t"));
    request->respond(200, {R"({"target": {"id": 7, "type": "com.velmor.zyr.model.Document"}, "expired": true})"});
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(links[0]->isExpired());
    ASSERT_TRUE(links[0]->getTarget());
    EXPECT_EQ(links[0]->getTarget()->getId(), 7);
    EXPECT_FALSE(Link::make()->getTarget());
}

} // namespace
