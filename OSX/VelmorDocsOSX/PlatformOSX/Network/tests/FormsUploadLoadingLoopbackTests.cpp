// Loading a form instance's data while an edit of it waits in the real
// upload queue: a real login against the loopback device-API server, the
// store's own forms source, node index, local store and upload queue.

#include "Keldar/Data/LocalDataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/FormsSourceImpl.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Security/InputStream.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "Ostrum/NotFoundException.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/FileDownloadModel.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <mutex>

using namespace std::chrono_literals;
using namespace VelmorTest;
namespace fs = boost::filesystem;

namespace {

// No sync starts when the upload is queued: only the queue is under test.
class UploadLoadingSyncs : public SyncControllerRecorder {
public:
    void syncRequested(bool) override {}
};

class FormsUploadLoadingTest : public LoggedInLoopbackTest {
protected:
    ~FormsUploadLoadingTest() override
    {
        files.openGate();
        source.reset();
        closeStore();
        stopSession();
    }

    void start()
    {
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        const boost::shared_ptr<UploadLoadingSyncs> syncs = quietSyncs;
        makers.syncController = [syncs](const DataStorePtr&) { return syncs; };
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        source = boost::dynamic_pointer_cast<FormsSourceImpl>(store->getFormsSource());
        ASSERT_TRUE(source);
    }

    // A synchronised form instance as a sync indexes it.
    NodePtr indexSyncedInstance(std::int64_t value)
    {
        const nlohmann::json json{{"name", "Form " + std::to_string(value)}, {"nodeType", "FILE"}, {"syncTime", 5},
                                  {"metadata", {{"formLibraryId", "7"}, {"state", "draft"}}}};
        const NodeIDPtr id = NodeID::makeFormInstanceNodeID(value);
        store->getNodeIndex()->writeNode(boost::make_shared<Node>(*id, JsonWrapper(json.dump()), store->getServer()),
                                         NodeIndex::NoMetadataMerge(), true);
        return store->getNodeFactory()->getNode(id->clone());
    }

    // An edit of the instance, as the user's local copy of it, queued for
    // upload the way an upload action queues it.
    void queueEditOf(const NodePtr& instance, const std::string& text)
    {
        const fs::path edited = scratch.path() / "edited.form";
        writeFile(edited, text);
        const NodePtr copy = app.getLocalDataStore()->makeLocalNodeFrom(
            instance, LocalStorage().openRead(edited, Zyr::Crypto::KeyType::Unencrypted),
            LocalStorage::ClosesInputStream());
        ASSERT_TRUE(copy);
        store->getUploadQueue()->enqueue(copy, "");
    }

    FileDownloadModel files{server, model};
    boost::shared_ptr<UploadLoadingSyncs> quietSyncs = boost::make_shared<UploadLoadingSyncs>();
    boost::shared_ptr<FormsSourceImpl> source;
};

} // namespace

TEST_F(FormsUploadLoadingTest, APendingUploadGivesItsCopyAndAnUnqueuedSaveTheLocalFile)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const NodePtr instance = indexSyncedInstance(960);
    ASSERT_TRUE(instance);
    const NodeIDPtr id = instance->getIDPtr();
    ASSERT_NO_FATAL_FAILURE(queueEditOf(instance, "<form>queued edit</form>"));
    const boost::shared_ptr<UploadQueueItem> item = store->getUploadQueue()->findItemByServerSideNodeID(instance);
    ASSERT_TRUE(item) << "the queue files the edit under the server's instance";

    // The queued copy, not a download: nothing on the server serves 960.
    EXPECT_EQ(source->getDataForNode(id), "<form>queued edit</form>");
    EXPECT_EQ(source->dataWaitCount(), 0u);

    // A save the forms engine made after the upload was queued wins.
    LocalStorage().openWriteWithTruncate(Zyr::Crypto::KeyType::BinaryData, source->getPathForInstanceData({}, id),
                                         FormsSourceImpl::instanceDataWriter("<form>saved later</form>"));
    source->setUnqueuedSaveFlag(id);
    EXPECT_EQ(source->getDataForNode(id), "<form>saved later</form>");

    // Without the flag the queued copy counts again; once it is gone the
    // data is not found, and that is no fault worth a log line.
    source->resetUnqueuedSaveFlag(id);
    EXPECT_EQ(source->getDataForNode(id), "<form>queued edit</form>");
    fs::remove(item->getEnqueuedDataPath());
    CoreLogCapture log;
    EXPECT_THROW(source->getDataForNode(id), Zyr::NotFoundException);
    EXPECT_TRUE(log.matching("960").empty());
}

TEST_F(FormsUploadLoadingTest, ASecondDataEventForAWaitStillHeldIsLoggedAndHarmless)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const nlohmann::json json{{"name", "Doc 970"}, {"nodeType", "FILE"}, {"syncTime", 5}, {"channelParent", 300}};
    const NodeIDPtr id = NodeID::makeChannelNodeID(970);
    store->getNodeIndex()->writeNode(boost::make_shared<Node>(*id, JsonWrapper(json.dump()), store->getServer()),
                                     NodeIndex::NoMetadataMerge(), true);
    files.setDocument(970, "<form>held</form>");
    files.closeGate();
    const boost::shared_ptr<FormsSourceImpl> held = source;
    std::future<std::string> waiting = std::async(std::launch::async, [held, id] {
        try {
            return held->getDataForNode(id);
        } catch (const Zyr::NotFoundException&) {
            return std::string("not found");
        }
    });
    ASSERT_TRUE(files.waitForHeldAnswer());
    ASSERT_TRUE(waitUntil([&] { return source->dataWaitCount() == 1; }, 30s));

    // The caller, once woken, cannot leave its wait while the test holds
    // the lock, so the second event meets the wait the first one ended.
    CoreLogCapture log;
    {
        const std::lock_guard<std::mutex> keepInside(source->dataWaitLock());
        const EventPtr event = boost::make_shared<NodeEvents::NodeDataProcessed>(id);
        source->onNodeDataProcessed(event);
        EXPECT_TRUE(log.matching("Unexpected error processing onNodeDataProcessed").empty());
        source->onNodeDataProcessed(event);
    }
    EXPECT_EQ(log.matching("Dispatching promise notification for nodeID: " + id->toString()).size(), 2u);
    EXPECT_EQ(log.matching("Unexpected error processing onNodeDataProcessed").size(), 1u);
    ASSERT_EQ(waiting.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), "not found") << "woken before the download arrived";
    EXPECT_EQ(source->dataWaitCount(), 0u);
}
