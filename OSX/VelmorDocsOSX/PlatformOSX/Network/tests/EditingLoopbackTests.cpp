// Checking out a server document end to end: a real session logged in to
// the loopback device-API server, its data store with the real editing
// manager, node data factory and download queue; the copy is the decrypted
// content of the encrypted store.

#include "Keldar/Data/EditableDocument.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Server/EditingManager.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "TestSupport/Loopback/FileDownloadModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

class EditingLoopbackTest : public LoggedInLoopbackTest {
protected:
    ~EditingLoopbackTest() override
    {
        closeStore();
        stopSession();
    }

    void start()
    {
        serverPolicy.setMember("allowOpenIn", "true");
        DataStoreImpl::Makers made = DataStoreImpl::defaultMakers();
        const boost::shared_ptr<SyncControllerRecorder> recorder = controller;
        made.syncController = [recorder](const DataStorePtr&) { return recorder; };
        made.nodeIndex = [](const DataStorePtr&) { return boost::make_shared<FakeNodeIndex>(); };
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(made));
    }

    const NodePtr node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(801), "Quarterly figures.txt");
    FileDownloadModel files{server, model};
    SecurityPolicyModel serverPolicy{server, model};
    boost::shared_ptr<SyncControllerRecorder> controller = boost::make_shared<SyncControllerRecorder>();
};

TEST_F(EditingLoopbackTest, ACheckedOutCopyIsTheDecryptedDownload)
{
    ASSERT_NO_FATAL_FAILURE(start());
    std::string content;
    for (int i = 0; i < 20000; ++i) {
        content += static_cast<char>(i * 13 % 251);
    }
    files.setDocument(801, content);
    node->setNodeType(Node::NODE_TYPE_FILE);
    node->setServerPtr(session);

    // Not on the device yet: nothing is checked out, and the download starts.
    const EditingManagerPtr editing = store->getEditingManager();
    ASSERT_TRUE(editing);
    EXPECT_FALSE(editing->checkoutDocument(node, false, ""));
    const NodeDataHandlePtr handle = store->getNodeDataFactory()->getNodeData(*node);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return handle->getData()->isFilePresent(); }, 30s));
    ASSERT_TRUE(drainNamedQueues());
    // The server's policy lets copies out once the session has fetched it.
    ASSERT_TRUE(pumpMainLoopUntil([&] {
        const SecurityPolicyConstPtr policy = session->getSecurityPolicy();
        return policy && policy->getAllowOpenIn();
    }));

    const EditableDocumentPtr document = editing->checkoutDocument(node, false, "");
    ASSERT_TRUE(document);
    const fs::path copy = document->getFilePath();
    EXPECT_EQ(copy.parent_path().parent_path(), store->getBasePath() / "WorkingFolder");
    EXPECT_EQ(readFile(copy), content);
    // The store keeps it encrypted; only the copy is plain.
    EXPECT_NE(readFile(handle->getData()->getReadPath()), content);
    struct stat status{};
    ASSERT_EQ(::stat(copy.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_TRUE(editing->isDocumentCheckedOut(node));
    EXPECT_FALSE(editing->isDocumentModified(node));
    EXPECT_TRUE(editing->cleanupDocument(node->getIDPtr()));
    EXPECT_FALSE(fs::exists(copy));
}

} // namespace
