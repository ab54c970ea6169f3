// Checking out a server document end to end: a real session logged in to
// the loopback device-API server, its data store with the real editing
// manager, node data factory and download queue; the copy is the decrypted
// content of the encrypted store. A saved copy travels through the real
// watcher, uploader thread, upload action and upload queue, and the upload
// phase of a sync sends it to the server.

#include "Keldar/Data/EditableDocument.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/LocalDataStoreImpl.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeActionMakers.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Data/UploadSyncManager.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Server/EditingManager.h"
#include "Keldar/Server/tests/EditingScriptedEditor.h"
#include "Keldar/Server/tests/EditingWatcherPace.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/FileSizeLimit.h"
#include "TestSupport/Loopback/FileDownloadModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Loopback/UploadModel.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

// Resolves the test's document, as the index of a synced store would.
class EditingNodeIndex : public FakeNodeIndex {
public:
    NodePtr getNode(const NodeID& id) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return known_ && id == known_->getID() ? known_ : NodePtr();
    }
    void know(const NodePtr& node)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        known_ = node;
    }

private:
    std::mutex mutex_;
    NodePtr known_;
};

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
        const boost::shared_ptr<EditingNodeIndex> index = nodeIndex;
        made.nodeIndex = [index](const DataStorePtr&) { return index; };
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(made));
    }

    // Not on the device yet: nothing is checked out, and the download
    // starts; once the data is there and the session has the server's
    // policy, which lets copies out, the checkout gives the document. The
    // download's answer waits until the first checkout has answered: on a
    // loaded machine the whole download could land while it looked.
    void checkoutOnceDownloaded(EditableDocumentPtr& document, NodeDataHandlePtr& handle)
    {
        const EditingManagerPtr editing = store->getEditingManager();
        ASSERT_TRUE(editing);
        files.closeGate();
        EXPECT_FALSE(editing->checkoutDocument(node, false, ""));
        files.openGate();
        handle = store->getNodeDataFactory()->getNodeData(*node);
        ASSERT_TRUE(handle);
        ASSERT_TRUE(pumpMainLoopUntil([&] { return handle->getData()->isFilePresent(); }, 30s));
        ASSERT_TRUE(drainNamedQueues());
        ASSERT_TRUE(pumpMainLoopUntil([&] {
            const SecurityPolicyConstPtr policy = session->getSecurityPolicy();
            return policy && policy->getAllowOpenIn();
        }));
        document = editing->checkoutDocument(node, false, "");
        ASSERT_TRUE(document);
    }

    const NodePtr node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(801), "Quarterly figures.txt");
    FileDownloadModel files{server, model};
    SecurityPolicyModel serverPolicy{server, model};
    boost::shared_ptr<SyncControllerRecorder> controller = boost::make_shared<SyncControllerRecorder>();
    boost::shared_ptr<EditingNodeIndex> nodeIndex = boost::make_shared<EditingNodeIndex>();
};

// The local store the node model puts saved copies in lies in a scratch
// folder, set before anything reads the data paths.
class EditingUploadLoopbackTest : public EditingLoopbackTest {
protected:
    EditingUploadLoopbackTest()
    {
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            oldDataHome = old;
        }
        ::setenv("XDG_DATA_HOME", (dataHome.path() / "data").c_str(), 1);
        useFastEditingWatchers();
    }
    ~EditingUploadLoopbackTest() override
    {
        if (store && store->getEditingManager()) {
            store->getEditingManager()->cleanupDocument(node->getIDPtr());
        }
        NodeFactory::sharedPtr()->unregister(static_cast<const NodeSource*>(nodeIndex.get()));
        if (localStore) {
            localStore->shutdown();
        }
        app.setLocalDataStore({});
        Zyr::filesystem::FileWatcherOSX::setSettings(Zyr::filesystem::FileWatcherOSX::Settings());
        if (oldDataHome) {
            ::setenv("XDG_DATA_HOME", oldDataHome->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }

    // The writable document in folder 40, resolved as once a sync indexed
    // it, with the application's local store; checked out once downloaded.
    void checkoutWritable(const std::string& content, EditableDocumentPtr& document)
    {
        installNodeActionMakers();
        ASSERT_NO_FATAL_FAILURE(start());
        files.setDocument(801, content);
        uploads.addDocument(801, 40, "Quarterly figures.txt", content);
        node->setNodeType(Node::NODE_TYPE_FILE);
        node->setChannelParent(40);
        node->setWritable(true);
        node->setServerPtr(session);
        nodeIndex->know(node);
        NodeFactory::sharedPtr()->registerNodeSourceFor(nodeIndex.get(), NodeClasses::ChannelNode);
        localStore = boost::make_shared<LocalDataStoreImpl>();
        localStore->init();
        app.setLocalDataStore(localStore);
        NodeDataHandlePtr handle;
        ASSERT_NO_FATAL_FAILURE(checkoutOnceDownloaded(document, handle));
    }

    // The same, the document let go at once: its copy, and the document
    // watched weakly.
    void checkoutWritableUnheld(const std::string& content, fs::path& copy, boost::weak_ptr<EditableDocument>& watched)
    {
        EditableDocumentPtr document;
        ASSERT_NO_FATAL_FAILURE(checkoutWritable(content, document));
        copy = document->getFilePath();
        watched = document;
    }

    // The upload phase of the next sync: the queued edit goes to the server
    // as a second version of the one document, whose versions are returned.
    void sendQueuedUploadAsSecondVersion(const std::string& edited, std::vector<UploadModel::Document>& documents)
    {
        const auto manager = boost::make_shared<UploadSyncManager>(controller, store);
        manager->start();
        ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->count("uploadsDone") == 1; }, 60s))
            << controller->count("uploadsFailed") << " failed";
        documents = uploads.documents();
        ASSERT_EQ(documents.size(), 1u);
        ASSERT_EQ(documents[0].versions.size(), 2u);
        EXPECT_EQ(documents[0].versions[1].bytes, edited);
    }

    TempDir dataHome;
    boost::optional<std::string> oldDataHome;
    boost::shared_ptr<LocalDataStoreImpl> localStore;
    UploadModel uploads{server, model};
};

// A save as editors make it: the new text, with the given modification
// time, renamed over the copy in one step.
void editingSaveAs(const fs::path& copy, const std::string& text, const timespec& modified)
{
    const fs::path temporary = copy.string() + ".saving";
    writeFile(temporary, text);
    const timespec times[2] = {modified, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, temporary.c_str(), times, 0), 0);
    fs::rename(temporary, copy);
}

// The text of every queued item's copy, in queue order.
std::vector<std::string> editingQueuedTexts(const boost::shared_ptr<UploadQueue>& queue)
{
    std::vector<std::string> texts;
    for (const boost::shared_ptr<UploadQueueItem>& item : queue->getUploadItems()) {
        texts.push_back(
            LocalStorage().openRead(item->getEnqueuedDataPath(), Zyr::Crypto::KeyType::BinaryData)->readToString());
    }
    return texts;
}

TEST_F(EditingUploadLoopbackTest, ATouchQueuesNothingAndTwoSavesWithinASecondAreBothQueued)
{
    const std::string content = "Quarter one: 120\n";
    EditableDocumentPtr document;
    ASSERT_NO_FATAL_FAILURE(checkoutWritable(content, document));
    const fs::path copy = document->getFilePath();
    const boost::shared_ptr<UploadQueue> queue = store->getUploadQueue();
    const fs::path index = store->getBasePath() / "WorkingFolder" / "index.json";
    const auto recordedTime = [&] {
        const JsonWrapperPtr root = JsonWrapper::parse(readFile(index));
        const auto entries = root ? root->getArrayOfObjects("nodes") : std::vector<JsonWrapperPtr>();
        return entries.size() == 1 ? entries[0]->getInt64_t("checkoutBinaryLastModifiedTime") : -1;
    };
    const std::int64_t checkedOutAt = recordedTime();

    // A touch: a later time, the same bytes. Nothing is queued, the
    // recorded time stays.
    const std::time_t second = std::time(nullptr) + 60;
    editingSaveAs(copy, content, timespec{second - 30, 0});
    EXPECT_FALSE(waitUntil([&] { return !queue->getUploadItems().empty(); }, 1s));
    EXPECT_EQ(recordedTime(), checkedOutAt);

    // Two changed saves within one second of the copy's clock (one whole
    // second, so its time cannot tell them apart): both are queued, each on
    // the hash of the one before.
    const std::string one = content + "Quarter two: 135\n";
    const std::string two = one + "Quarter three: 150\n";
    editingSaveAs(copy, one, timespec{second, 100000000});
    ASSERT_TRUE(waitUntil([&] { return queue->getUploadItems().size() == 1; }, 30s));
    // The first save's time is recorded in whole seconds, which the second
    // save's time matches.
    ASSERT_TRUE(waitUntil([&] { return recordedTime() == std::int64_t{second} * 1000; }, 30s)) << recordedTime();
    editingSaveAs(copy, two, timespec{second, 600000000});
    ASSERT_TRUE(waitUntil([&] { return queue->getUploadItems().size() == 2; }, 30s))
        << "the second save within the second was not queued";
    EXPECT_EQ(recordedTime(), std::int64_t{second} * 1000);
    EXPECT_EQ(editingQueuedTexts(queue), (std::vector<std::string>{one, two}));
    const std::vector<boost::shared_ptr<UploadQueueItem>> items = queue->getUploadItems();
    EXPECT_EQ(items[0]->getAncestorHash(), UploadModel::sha1Hex(content));
    EXPECT_EQ(items[1]->getAncestorHash(), UploadModel::sha1Hex(one));
}

TEST_F(EditingUploadLoopbackTest, AQuitDuringARetrysWaitReachesTheServerBeforeTheCopyGoes)
{
    const std::string content = "Quarter one: 120\n";
    fs::path copy;
    boost::weak_ptr<EditableDocument> watched;
    ASSERT_NO_FATAL_FAILURE(checkoutWritableUnheld(content, copy, watched));
    const boost::shared_ptr<UploadQueue> queue = store->getUploadQueue();
    CoreLogCapture capture;
    // Started before the disk fills, so its own save is not limited.
    EditingScriptedEditor editor(copy);
    ASSERT_TRUE(waitUntil([&] { return !capture.matching("pidsAccessingPath for path: " + editor.path()).empty(); }));

    // A full disk: the local store cannot take the saved copy, so nothing is
    // queued and the uploader waits to try again; the editor quits meanwhile.
    const std::string edited = content + "Quarter two: 135";
    const auto refusals = [&] { return capture.matching("were not queued for upload; trying again").size(); };
    {
        const FileSizeLimit full(16);
        ASSERT_TRUE(full.ok());
        editor.save("Quarter two: 135");
        ASSERT_TRUE(waitUntil([&] { return refusals() >= 1; }, 30s));
        editor.quit();
        store->getEditingManager()->getDocumentEditCount();
        const std::size_t before = refusals();
        ASSERT_TRUE(waitUntil([&] { return refusals() >= before + 2; }, 30s))
            << "the retries stopped: the close cut them short";
        EXPECT_EQ(readFile(copy), edited);
        EXPECT_TRUE(queue->getUploadItems().empty());
    }

    // Room again: queued, and only then is the copy removed.
    bool queuedWhenGone = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (fs::exists(copy)) {
                return false;
            }
            queuedWhenGone = editingQueuedTexts(queue) == std::vector<std::string>{edited};
            return true;
        },
        30s));
    EXPECT_TRUE(queuedWhenGone);
    ASSERT_TRUE(waitUntil([&] { return watched.expired(); }, 30s));

    std::vector<UploadModel::Document> documents;
    ASSERT_NO_FATAL_FAILURE(sendQueuedUploadAsSecondVersion(edited, documents));
}

// A logout ends the store while a copy is checked out and edited: the
// document, its watcher and uploader end with it, so nothing of the old
// session hears the next one's events for the same node, and the unsent
// copy stays for the next start.
TEST_F(EditingUploadLoopbackTest, AnEndedStoreEndsItsCheckedOutDocumentsAndKeepsTheirCopies)
{
    const std::string content = "Quarter one: 120\n";
    fs::path copy;
    boost::weak_ptr<EditableDocument> watched;
    ASSERT_NO_FATAL_FAILURE(checkoutWritableUnheld(content, copy, watched));
    const std::string edited = content + "Quarter two: 135\n";
    editingSaveAs(copy, edited, timespec{std::time(nullptr) + 60, 0});

    closeStore();
    EXPECT_TRUE(waitUntil([&] { return watched.expired(); }, 20s)) << "the ended store's document lives on";
    EXPECT_EQ(readFile(copy), edited);
}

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

    EditableDocumentPtr document;
    NodeDataHandlePtr handle;
    ASSERT_NO_FATAL_FAILURE(checkoutOnceDownloaded(document, handle));
    const EditingManagerPtr editing = store->getEditingManager();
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

TEST_F(EditingUploadLoopbackTest, AnEditSavedByAnotherProgramReachesTheServer)
{
    const std::string content = "Quarter one: 120\n";
    const std::string edited = content + "Quarter two: 135\n";
    EditableDocumentPtr document;
    ASSERT_NO_FATAL_FAILURE(checkoutWritable(content, document));
    const fs::path copy = document->getFilePath();
    ASSERT_EQ(readFile(copy), content);

    // Another program appends to the copy and ends.
    const ChildProcessRun child = runChildProcess(
        {"/bin/sh", "-c", "printf 'Quarter two: 135\\n' >> \"$1\"", "sh", copy.string()}, ChildProcessOptions());
    ASSERT_EQ(child.exitCode, 0);
    ASSERT_EQ(readFile(copy), edited);

    const boost::shared_ptr<UploadQueue> queue = store->getUploadQueue();
    ASSERT_TRUE(waitUntil([&] { return queue->getUploadItems().size() == 1; }));
    const boost::shared_ptr<UploadQueueItem> item = queue->getUploadItems()[0];
    EXPECT_EQ(item->getAncestorHash(), UploadModel::sha1Hex(content));
    ASSERT_TRUE(item->getServerSideNodeID());
    EXPECT_EQ(item->getServerSideNodeID()->toString(), node->getID().toString());
    EXPECT_EQ(LocalStorage().hashOfFile(item->getEnqueuedDataPath(), Zyr::Crypto::KeyType::BinaryData),
              UploadModel::sha1Hex(edited));
    const fs::path index = store->getBasePath() / "WorkingFolder" / "index.json";
    ASSERT_TRUE(waitUntil([&] {
        const JsonWrapperPtr root = JsonWrapper::parse(readFile(index));
        const auto entries = root ? root->getArrayOfObjects("nodes") : std::vector<JsonWrapperPtr>();
        return entries.size() == 1 && entries[0]->getString("ancestorHash") == UploadModel::sha1Hex(edited);
    }));
    EXPECT_EQ(queue->getUploadItems().size(), 1u);

    // The upload phase of the next sync sends it as a new version.
    std::vector<UploadModel::Document> documents;
    ASSERT_NO_FATAL_FAILURE(sendQueuedUploadAsSecondVersion(edited, documents));
    const nlohmann::json info = nlohmann::json::parse(documents[0].versions[1].fileInfo);
    EXPECT_EQ(info.value("ancestorHash", std::string()), UploadModel::sha1Hex(content));
    EXPECT_EQ(uploads.journal(), std::vector<std::string>{"update 801"});
    EXPECT_TRUE(queue->getUploadItems().empty());
}

} // namespace
