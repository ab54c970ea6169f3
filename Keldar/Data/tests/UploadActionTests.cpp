// The upload action inside a real data store over a scratch data home: its
// real workspace source and upload queue keep their files there; the node
// data factory (handing out the local document's data) and the local
// document store are doubles.

#include "Keldar/Data/UploadAction.h"

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Data/NodeSource/tests/WorkspaceRootInvalidations.h"
#include "Keldar/Data/UploadQueueImpl.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using VelmorTest::CoreLogCapture;
using VelmorTest::FakeKeyList;
using VelmorTest::FakeNodeDataFactory;
using VelmorTest::FakeServer;
using VelmorTest::TestApplication;
using VelmorTest::TestServer;
namespace fs = boost::filesystem;

namespace {

using UploadTestLocalFileID = NodeIDConcreteType<NodeIDTypes::LocalFile_type>;

constexpr HandlerId kUploadChildrenHandler = 51101;

class UploadActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        app.setKeyList(boost::make_shared<FakeKeyList>(true));
        app.setServer(FakeServer::withDeviceEncryption(true));
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        const boost::shared_ptr<FakeNodeDataFactory> factory = nodeData;
        makers.nodeDataFactory = [factory](const boost::shared_ptr<DataStore>&) { return factory; };
        DataStoreImpl::setMakers(makers);
        store = boost::make_shared<DataStoreImpl>(server, "upload-db", boost::signals2::connection());
        store->init();
        app.setDataStore(store);
        app.setLocalDataStore(localStore);
        server->dataStore = store;
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr& event) {
                const NodeIDPtr id = boost::static_pointer_cast<NodeEvents::NodeEvent>(event)->getID();
                std::lock_guard<std::mutex> lock(mutex);
                invalidated.push_back(id ? id->toString() : "none");
            },
            kUploadChildrenHandler, typeid(NodeEvents::NodeInvalidatedChildren));
    }
    void TearDown() override
    {
        EventBus::sharedInstance().unsubscribe(kUploadChildrenHandler);
        server->dataStore.reset();
        store->shutdown();
        VelmorTest::drainNamedQueues();
        app.setDataStore({});
        app.setLocalDataStore({});
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
        app.setServer({});
        app.setKeyList({});
    }

    // A local document whose data the factory hands out.
    NodePtr localDocument(NodeID::value_t value, const std::string& title)
    {
        const fs::path path = folder / "local" / title;
        fs::create_directories(path.parent_path());
        LocalStorage().openWrite(Zyr::Crypto::KeyType::BinaryData, path,
                                 [](const OutputStreamPtr& stream) { stream->get() << "draft"; });
        const NodePtr node = boost::make_shared<Node>(UploadTestLocalFileID(value), title);
        node->setContentType("text/plain");
        nodeData->handle = boost::make_shared<NodeDataHandle>(
            boost::make_shared<NodeData>(node->getID(), path, false, node), boost::shared_future<NodeDataInfo>());
        return node;
    }

    std::vector<boost::shared_ptr<UploadQueueItem>> queued() const { return store->getUploadQueue()->getUploadItems(); }

    bool invalidatedArrived(const std::string& id)
    {
        return VelmorTest::pumpMainLoopUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return std::find(invalidated.begin(), invalidated.end(), id) != invalidated.end();
        });
    }

    VelmorTest::TempDir folder;
    TestApplication& app = TestApplication::instance();
    boost::shared_ptr<FakeNodeDataFactory> nodeData = boost::make_shared<FakeNodeDataFactory>();
    boost::shared_ptr<TestServer> server = boost::make_shared<TestServer>();
    boost::shared_ptr<VelmorTest::FakeLocalDataStore> localStore
        = boost::make_shared<VelmorTest::FakeLocalDataStore>(boost::make_shared<VelmorTest::CallLog>());
    boost::shared_ptr<DataStoreImpl> store;
    std::mutex mutex;
    std::vector<std::string> invalidated;
};

// Counts the writes of the workspaces file: each announces the root.
using WorkspaceFileWrites = VelmorTest::WorkspaceRootInvalidations;

} // namespace

TEST_F(UploadActionTest, LinkBackFalseTakesTheNodeOutOfEveryWorkspaceAndQueuesItAfterTheCallerLetGo)
{
    const NodePtr node = localDocument(300, "Budget.txt");
    const NodePtr destination = boost::make_shared<Node>(*NodeID::makeChannelNodeID(40), "Reports");
    const boost::shared_ptr<WorkspaceSource> workspaces = store->getWorkspaceSource();
    NodeIDPtr folderInB;
    {
        const WorkspaceSource::Saver saver(workspaces);
        const NodeIDPtr a = workspaces->addWorkspace("A", saver);
        const NodeIDPtr b = workspaces->addWorkspace("B", saver);
        folderInB = workspaces->addWorkspaceFolder("Inner", b, saver);
        workspaces->addChildNode(b, folderInB, saver);
        workspaces->addChildNode(a, node->getIDPtr(), saver);
        workspaces->addChildNode(folderInB, node->getIDPtr(), saver);
    }
    ASSERT_EQ(workspaces->workspacesContainingNode(node->getIDPtr())->size(), 2u);

    WorkspaceFileWrites writes;
    {
        auto action = boost::make_shared<UploadAction>(node);
        action->setServer(server);
        action->setDestination(destination);
        action->setAncestorHash("h-1");
        action->setLinkBackToWorkspace(false);
        action->execute();
        // The caller's action ends here; the posted copy carries on.
        EXPECT_TRUE(workspaces->workspacesContainingNode(node->getIDPtr())->empty());
        EXPECT_EQ(writes.count.load(), 2);
    }

    ASSERT_TRUE(VelmorTest::waitUntil([&] { return queued().size() == 1; }));
    EXPECT_EQ(queued()[0]->getClientSideNodeID()->toString(), node->getID().toString());
    ASSERT_TRUE(queued()[0]->getParentNodeID());
    EXPECT_EQ(queued()[0]->getParentNodeID()->toString(), "ChannelNode-40");
    EXPECT_TRUE(invalidatedArrived("ChannelNode-40"));

    // The item is on disk: a queue opened on the same folder lists it.
    const auto reopened = boost::make_shared<UploadQueueImpl>(store);
    ASSERT_EQ(reopened->getUploadItems().size(), 1u);
    EXPECT_EQ(reopened->getUploadItems()[0]->getClientSideNodeID()->toString(), node->getID().toString());
}

TEST_F(UploadActionTest, WithoutTheOptionTheWorkspacesStayAndNoDestinationMeansAnEmptyOne)
{
    const NodePtr node = localDocument(301, "Notes.txt");
    node->setUploadDestination(NodeID::makeChannelNodeID(77));
    const boost::shared_ptr<WorkspaceSource> workspaces = store->getWorkspaceSource();
    {
        const WorkspaceSource::Saver saver(workspaces);
        workspaces->addChildNode(workspaces->addWorkspace("A", saver), node->getIDPtr(), saver);
        workspaces->addChildNode(workspaces->addWorkspace("B", saver), node->getIDPtr(), saver);
    }
    WorkspaceFileWrites writes;
    UploadAction action(node);
    action.setServer(server);
    action.execute();

    EXPECT_EQ(workspaces->workspacesContainingNode(node->getIDPtr())->size(), 2u);
    EXPECT_EQ(writes.count.load(), 0);
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return queued().size() == 1; }));
    EXPECT_FALSE(node->getUploadDestination());
    EXPECT_FALSE(queued()[0]->getParentNodeID());
}

TEST_F(UploadActionTest, WithoutADataStoreNothingIsQueued)
{
    const NodePtr node = localDocument(302, "Memo.txt");
    CoreLogCapture log;
    UploadAction noServer(node);
    noServer.execute();

    auto storeless = boost::make_shared<TestServer>();
    UploadAction storelessServer(node);
    storelessServer.setServer(storeless);
    storelessServer.execute();

    const auto lines = log.matching("as dataStore not available");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, "ERROR");
    EXPECT_EQ(lines[0].channel, "UploadAction");
    EXPECT_EQ(lines[0].message.rfind("Cant upload 0x", 0), 0u) << lines[0].message;
    VelmorTest::drainNamedQueues();
    EXPECT_TRUE(queued().empty());
}

TEST_F(UploadActionTest, AnEmptyNodeFailsInExecuteAndIsCaughtInTheQueueingStage)
{
    UploadAction action{NodePtr()};
    action.setServer(server);
    EXPECT_THROW(action.execute(), Zyr::NullPointerException);

    CoreLogCapture log;
    action.enqueueMain();
    const auto lines = log.matching("Unexpected exception in enqueueMain");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "UploadAction");
    EXPECT_TRUE(queued().empty());
}

TEST(UploadActionNames, NameIconAndClass)
{
    const auto action = boost::make_shared<UploadAction>(NodePtr());
    EXPECT_EQ(action->name(), "Upload to\u2026");
    EXPECT_EQ(action->icon(), "action_move_up");
    EXPECT_EQ(action->typeName(), "UploadAction");
    EXPECT_EQ(action->get_class_name(), "ActionBase");
}
