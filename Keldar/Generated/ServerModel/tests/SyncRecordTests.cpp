// Sync-list pages and their changes, and the sync controller's one endpoint.

#include "Keldar/ServerModelImpl/DeviceSyncController.h"
#include "Keldar/Generated/ServerModel/EntityChange.h"
#include "Keldar/Generated/ServerModel/EntityChangeType.h"
#include "Keldar/Generated/ServerModel/EntityHandle.h"
#include "Keldar/Generated/ServerModel/SyncResponse.h"
#include "Keldar/Server/tests/ControllerTestSupport.h"
#include "Keldar/Server/tests/TestServer.h"
#include "Ostrum/ExceptionBase.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace ServerModel;
using VelmorTest::asTest;
using VelmorTest::TestServer;

TEST(SyncResponseTest, APageReadsItsProgress)
{
    auto last = SyncResponse::make(JsonWrapper::make(R"({"finished": true, "remainingItems": 0})"));
    EXPECT_TRUE(last->isFinished());
    EXPECT_EQ(last->getRemainingItems(), 0);
    EXPECT_TRUE(last->hasRemainingItems());

    auto empty = SyncResponse::make(JsonWrapper::make("{}"));
    EXPECT_FALSE(empty->isFinished());
    EXPECT_EQ(empty->getRemainingItems(), 0);
    EXPECT_FALSE(empty->hasFinished());
    EXPECT_FALSE(empty->hasRemainingItems());

    auto noChanges = SyncResponse::make(JsonWrapper::make(R"({"nodeChanges": []})"));
    EXPECT_TRUE(noChanges->getNodeChanges().empty());
    EXPECT_TRUE(noChanges->hasNodeChanges());
}

TEST(SyncResponseTest, ChangesAreCopiesInArrayOrder)
{
    auto page = SyncResponse::make(JsonWrapper::make(R"({"syncListCreationTime": 1700000000000, "nodeChanges": [
        {"entityChangeType": "add", "binaryDownloadSize": 10, "handle": {"id": 7, "type": "t"}},
        {"entityChangeType": "delete"}]})"));
    EXPECT_EQ(page->getSyncListCreationTime(), 1700000000000);
    auto changes = page->getNodeChanges();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0]->getEntityChangeType(), EntityChangeType_add);
    EXPECT_EQ(changes[0]->getBinaryDownloadSize(), 10);
    ASSERT_TRUE(changes[0]->getHandle());
    EXPECT_EQ(changes[0]->getHandle()->getId(), 7);
    EXPECT_EQ(changes[1]->getEntityChangeType(), EntityChangeType_delete);
    EXPECT_FALSE(changes[1]->getHandle());
    EXPECT_EQ(changes[1]->getBinaryDownloadSize(), 0);
    EXPECT_FALSE(changes[1]->hasBinaryDownloadSize());

    changes[0]->setEntityChangeType(EntityChangeType_update);
    EXPECT_EQ(page->getNodeChanges()[0]->getEntityChangeType(), EntityChangeType_add);
}

TEST(SyncResponseTest, MalformedChangesFailWithoutWriting)
{
    auto page = SyncResponse::make(JsonWrapper::make(R"({"nodeChanges": [{"entityChangeType": "add"}, 3]})"));
    EXPECT_THROW(page->getNodeChanges(), std::runtime_error);

    const std::string before = page->toString();
    EXPECT_THROW(page->setNodeChanges({EntityChange::make(), EntityChangePtr()}), Zyr::NullPointerException);
    EXPECT_EQ(page->toString(), before);
}

TEST(EntityChangeTypeTest, WordsAreLowerCaseAndExact)
{
    const std::vector<std::pair<std::string, int>> words{
        {"add", 1}, {"update", 2}, {"delete", 3}, {"metadatamodified", 4}, {"childrenchanged", 5},
        {"Add", 0}, {"ADD", 0}, {"metadataModified", 0}, {"", 0}};
    for (const auto& [word, value] : words) {
        SCOPED_TRACE(word);
        EXPECT_EQ(EntityChangeTypeFromString(word), value);
        auto change = EntityChange::make(JsonWrapper::make(JsonValue{{"entityChangeType", word}}));
        EXPECT_EQ(change->getEntityChangeType(), value);
    }
    EXPECT_EQ(EntityChangeTypeToString(EntityChangeType_update), "update");

    const std::vector<std::pair<int, std::string>> written{{3, "delete"}, {0, ""}, {6, ""}};
    for (const auto& [value, word] : written) {
        auto change = EntityChange::make();
        change->setEntityChangeType(static_cast<EntityChangeType>(value));
        EXPECT_TRUE(change->hasEntityChangeType());
        EXPECT_EQ(change->getString("entityChangeType"), word) << value;
    }
}

class DeviceSyncControllerTest : public ::testing::Test {
protected:
    RequestPtr getSync(DeviceSyncControllerBase& c, bool enqueue)
    {
        return c.getSync([this](const SyncResponsePtr& page) { pages.push_back(page); },
                         [this](const RequestPtr& request) { failures.push_back(request); }, RequestPriority::Low,
                         enqueue);
    }

    boost::shared_ptr<TestServer> server = boost::make_shared<TestServer>();
    DeviceSyncControllerPtr controller = boost::make_shared<DeviceSyncController>(server);
    std::vector<SyncResponsePtr> pages;
    std::vector<RequestPtr> failures;
};

TEST_F(DeviceSyncControllerTest, GetSyncIsAWiredGetOfTheSyncList)
{
    auto request = asTest(getSync(*controller, false));
    ASSERT_TRUE(request);
    EXPECT_EQ(server->testFactory()->paths(), std::vector<std::string>{"/device/sync/synclist"});
    EXPECT_FALSE(request->isPost());
    EXPECT_EQ(request->attached().size(), 1u);
    EXPECT_EQ(request->getSignals().failure.num_slots(), 1u);
    EXPECT_EQ(request->getStatus(), Request::newRequest);

    request->deliver({R"({"finished": false, "remainingItems": 12, "totalDownloadSize": 4096})"});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_FALSE(pages[0]->isFinished());
    EXPECT_EQ(pages[0]->getRemainingItems(), 12);
    EXPECT_EQ(pages[0]->getTotalDownloadSize(), 4096);

    auto queued = getSync(*controller, true);
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return server->enqueued().size() == 1; }));
    EXPECT_EQ(server->enqueued()[0].request, queued);
    EXPECT_EQ(server->enqueued()[0].priority, RequestPriority::Low);
}

class NoRequestSyncController : public DeviceSyncController {
public:
    using DeviceSyncController::DeviceSyncController;
    RequestPtr makeRequestForGetSync() override { return {}; }
};

TEST_F(DeviceSyncControllerTest, NoServerOrNoRequestGivesNoneAndNoCallback)
{
    NoRequestSyncController noRequests(server);
    RequestPtr request;
    EXPECT_NO_THROW(request = getSync(noRequests, true));
    EXPECT_FALSE(request);

    server.reset();
    EXPECT_FALSE(controller->makeRequestForGetSync());
    EXPECT_FALSE(getSync(*controller, true));
    EXPECT_TRUE(pages.empty());
    EXPECT_TRUE(failures.empty());
}

} // namespace
