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
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "Ostrum/NotFoundException.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <nlohmann/json.hpp>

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
