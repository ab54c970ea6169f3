// The transfer-queue families across the C interface against the loopback
// device API: the audit queue of a real data store (a session logged in,
// a policy that encrypts what is stored) closes its log into a batch, the
// batch reads back through the interface's decrypting stream, and sending
// it empties the queue once the server has it; a document queued for upload
// through the interface is sent by an upload phase started through it, and
// one set aside stays queued until it is discarded.

#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/UploadQueueImpl.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Security/AuditLog.h"
#include "Keldar/Security/AuditLogQueueImpl.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoggedInStoreTest.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/StoreDoubleInService.h"
#include "Ostrum/Time.h"
#include "TestSupport/Loopback/AuditLogModel.h"
#include "TestSupport/Loopback/UploadModel.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ios>

using namespace std::chrono_literals;

namespace ffi = KeldarFFI;

namespace {

using KeldarFFITest::objectIn;
using KeldarFFITest::taken;

class AuditQueueInterfaceTest : public VelmorTest::LoggedInStoreTest {
protected:
    AuditQueueInterfaceTest() : LoggedInStoreTest("Ledger-Window-63") {}

    ~AuditQueueInterfaceTest() override
    {
        ffi::AuditLogQueue_delete(queueBox);
        queue.reset();
        stopSession();
    }

    void start()
    {
        ASSERT_NO_FATAL_FAILURE(startOnline("audit-interface"));
        queue = boost::make_shared<AuditLogQueueImpl>(store);
        // The box a data store's getter would hand out: on the queue's root.
        queueBox = KeldarFFITest::boxOf(boost::shared_ptr<TextFileQueueManager>(queue));
    }

    std::vector<boost::filesystem::path> batches() const
    {
        std::vector<boost::filesystem::path> found;
        for (boost::filesystem::directory_iterator it(store->getBasePath() / "AuditLog" / "Queue"), end; it != end;
             ++it) {
            found.push_back(it->path());
        }
        return found;
    }

    bool serverHas(const std::string& message) const
    {
        const auto entries = audit.entries();
        return std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
            return nlohmann::json::parse(entry).value("actionMessage", "") == message;
        });
    }

    VelmorTest::AuditLogModel audit{server, model};
    boost::shared_ptr<AuditLogQueueImpl> queue;
    SomePtr* queueBox = nullptr;
};

} // namespace

TEST_F(AuditQueueInterfaceTest, ACycledLogBecomesAnEncryptedBatchThatReadsBackAndReachesTheServer)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string message = "Kündigung gesucht";

    EXPECT_EQ(taken(ffi::TextFileQueueManager_getOpenPath(queueBox)),
              (store->getBasePath() / "AuditLog" / "Open").string());
    EXPECT_TRUE(ffi::TextFileQueueManager_empty(queueBox));

    SomePtr* log = ffi::AuditLogQueue_getCurrentLog(queueBox);
    ASSERT_NE(log, nullptr);
    SomePtr* sameLog = ffi::AuditLogQueue_getCurrentLog(queueBox);
    EXPECT_EQ(objectIn<void>(sameLog), objectIn<void>(log));
    objectIn<AuditLog>(log)->log(Time::currentUTCTime(), AuditLog::Search, message, {}, {});
    ffi::AuditLog_delete(sameLog);
    ffi::AuditLog_delete(log);

    ffi::AuditLogQueue_cycleLog(queueBox);
    EXPECT_FALSE(ffi::TextFileQueueManager_empty(queueBox));
    const auto found = batches();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(VelmorTest::readFile(found[0]).find("auditLogs"), std::string::npos);

    // The batch is stored under the build's fixed key; the interface's
    // stream decrypts it.
    SomePtr* stream = ffi::InputStream_make(found[0].c_str(), static_cast<int>(std::ios_base::in | std::ios_base::binary),
                                            Zyr::Crypto::Default);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(ffi::InputStream_good(stream));
    EXPECT_EQ(taken(ffi::AesDecryptionStream_path(stream)), found[0].string());
    const auto text = taken(ffi::InputStream_readToString(stream));
    EXPECT_TRUE(ffi::InputStream_eof(stream));
    ffi::InputStream_delete(stream);
    ASSERT_TRUE(text);
    ASSERT_TRUE(nlohmann::json::accept(*text)) << *text;
    const nlohmann::json batch = nlohmann::json::parse(*text);
    ASSERT_EQ(batch.at("auditLogs").size(), 1u) << *text;
    EXPECT_EQ(batch.at("auditLogs")[0].at("actionMessage"), message);
    EXPECT_EQ(batch.at("auditLogs")[0].at("actionType"), "search");

    ffi::TextFileQueueManager_sendQueue(queueBox);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return serverHas(message); }, 30s));
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return ffi::TextFileQueueManager_empty(queueBox); }, 30s));
    EXPECT_EQ(audit.acceptedBatches(), 1);
    EXPECT_TRUE(batches().empty());
}

namespace {

// A store whose only real component is the upload queue under test.
class UploadInterfaceStore : public VelmorTest::FakeDataStore {
public:
    boost::shared_ptr<UploadQueue> getUploadQueue() override { return uploadQueue; }
    boost::shared_ptr<UploadQueue> uploadQueue;
};

class UploadQueueInterfaceTest : public VelmorTest::LoggedInStoreTest {
protected:
    UploadQueueInterfaceTest() : LoggedInStoreTest("Harrow-Lintel-27") {}

    ~UploadQueueInterfaceTest() override
    {
        for (SomePtr* box : {managerBox, controllerBox, storeBox, queueBox}) {
            ffi::UploadQueue_delete(box);
        }
        uploadStore->uploadQueue.reset();
        app.setDataStore({});
        app.setLocalDataStore({});
        stopSession();
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(login());
        VelmorTest::putStoreDoubleInService(app, uploadStore, session, scratch.path() / "store", controller,
                                            localStore);
        uploadStore->uploadQueue = boost::make_shared<UploadQueueImpl>(uploadStore);
        queueBox = KeldarFFITest::boxOf(uploadStore->uploadQueue);
        storeBox = KeldarFFITest::boxOf(boost::shared_ptr<DataStore>(uploadStore));
        controllerBox = KeldarFFITest::boxOf(boost::shared_ptr<SyncController>(controller));
    }

    // A local document with these bytes, to go into the folder.
    SomePtr* localDocument(NodeID::value_t value, const std::string& title, const std::string& bytes)
    {
        const auto path = scratch.path() / "local" / (std::to_string(value) + "-" + title);
        boost::filesystem::create_directories(path.parent_path());
        LocalStorage().openWrite(Zyr::Crypto::KeyType::BinaryData, path,
                                 [&bytes](const OutputStreamPtr& stream) { stream->get() << bytes; });
        const auto node = boost::make_shared<Node>(NodeIDConcreteType<NodeIDTypes::LocalFile_type>(value), title);
        node->setContentType("text/plain");
        node->setUploadDestination(NodeID::makeChannelNodeID(40));
        uploadStore->nodeDataFactory->handle = boost::make_shared<NodeDataHandle>(
            boost::make_shared<NodeData>(node->getID(), path, false, node), boost::shared_future<NodeDataInfo>());
        return KeldarFFITest::boxOf(boost::shared_ptr<Node>(node));
    }

    // The names of the queued items, read through the interface.
    std::vector<std::string> queuedNames() const
    {
        std::vector<std::string> names;
        ffi::Vector_UploadQueueItemPtr* items = ffi::UploadQueue_getUploadItems(queueBox);
        for (int i = 0; i < ffi::Vector_UploadQueueItemPtr_size(items); ++i) {
            SomePtr* item = ffi::Vector_UploadQueueItemPtr_at(items, i);
            names.push_back(taken(ffi::UploadQueueItem_getName(item)).value_or("(null)"));
            ffi::UploadQueueItem_delete(item);
        }
        ffi::Vector_UploadQueueItemPtr_delete(items);
        return names;
    }

    // One upload phase, made and started through the interface.
    ::testing::AssertionResult runUploads()
    {
        const std::size_t before = controller->count("uploadsDone");
        ffi::UploadSyncManager_delete(managerBox);
        managerBox = ffi::UploadSyncManager_make(controllerBox, storeBox);
        if (managerBox == nullptr) {
            return ::testing::AssertionFailure() << "no manager";
        }
        ffi::UploadSyncManager_start(managerBox);
        if (!VelmorTest::pumpMainLoopUntil([&] { return controller->count("uploadsDone") > before; }, 60s)) {
            return ::testing::AssertionFailure() << "no uploadsDone; calls so far: " << controller->calls().size();
        }
        return ::testing::AssertionSuccess();
    }

    VelmorTest::UploadModel uploads{server, model};
    boost::shared_ptr<UploadInterfaceStore> uploadStore = boost::make_shared<UploadInterfaceStore>();
    boost::shared_ptr<VelmorTest::FakeLocalDataStore> localStore
        = boost::make_shared<VelmorTest::FakeLocalDataStore>(boost::make_shared<VelmorTest::CallLog>());
    boost::shared_ptr<SyncControllerRecorder> controller
        = boost::make_shared<SyncControllerRecorder>();
    SomePtr* queueBox = nullptr;
    SomePtr* storeBox = nullptr;
    SomePtr* controllerBox = nullptr;
    SomePtr* managerBox = nullptr;
};

} // namespace

TEST_F(UploadQueueInterfaceTest, AQueuedDocumentIsSentByAPhaseStartedThroughTheInterfaceAndASetAsideOneWaits)
{
    SomePtr* notes = localDocument(503, "Notes.txt", "brand new");
    ffi::UploadQueue_enqueue(queueBox, notes, "");
    ASSERT_EQ(queuedNames(), std::vector<std::string>{"Notes.txt"});

    ffi::Vector_UploadQueueItemPtr* items = ffi::UploadQueue_getUploadItems(queueBox);
    SomePtr* item = ffi::Vector_UploadQueueItemPtr_at(items, 0);
    ffi::Vector_UploadQueueItemPtr_delete(items);
    SomePtr* client = ffi::UploadQueueItem_getClientSideNodeID(item);
    SomePtr* parent = ffi::UploadQueueItem_getParentNodeID(item);
    EXPECT_EQ(ffi::NodeID_getValue(client), 503);
    EXPECT_EQ(ffi::NodeID_getValue(parent), 40);
    EXPECT_EQ(ffi::UploadQueueItem_getServerSideNodeID(item), nullptr);
    EXPECT_EQ(taken(ffi::UploadQueueItem_getContentType(item)), "text/plain");
    EXPECT_EQ(LocalStorage().hashOfFile(*taken(ffi::UploadQueueItem_getEnqueuedDataPath(item)),
                                        Zyr::Crypto::KeyType::BinaryData),
              VelmorTest::UploadModel::sha1Hex("brand new"));
    for (SomePtr* box : {parent, client, item}) {
        ffi::NodeID_delete(box);
    }

    ASSERT_TRUE(runUploads());
    EXPECT_EQ(ffi::UploadSyncManager_getCurrentUpload(managerBox), nullptr);
    EXPECT_EQ(ffi::UploadSyncManager_getCurrentUploadProgress(managerBox), nullptr);
    const auto documents = uploads.documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].name, "Notes.txt");
    EXPECT_EQ(documents[0].parent, 40);
    ASSERT_EQ(documents[0].versions.size(), 1u);
    EXPECT_EQ(documents[0].versions[0].bytes, "brand new");
    EXPECT_TRUE(queuedNames().empty());

    // Set aside, an item is skipped by the next phase and stays queued
    // until it is discarded.
    SomePtr* plan = localDocument(504, "Plan.txt", "draft");
    ffi::UploadQueue_enqueue(queueBox, plan, "");
    SomePtr* found = nullptr;
    {
        ffi::Vector_UploadQueueItemPtr* queued = ffi::UploadQueue_getUploadItems(queueBox);
        ASSERT_EQ(ffi::Vector_UploadQueueItemPtr_size(queued), 1);
        found = ffi::Vector_UploadQueueItemPtr_at(queued, 0);
        ffi::Vector_UploadQueueItemPtr_delete(queued);
    }
    ffi::UploadQueue_itemFailed(queueBox, found);
    const std::size_t postsBefore = uploads.posts().size();
    ASSERT_TRUE(runUploads());
    EXPECT_EQ(uploads.posts().size(), postsBefore);
    EXPECT_EQ(queuedNames(), std::vector<std::string>{"Plan.txt"});
    ffi::UploadQueue_discardItem(queueBox, found);
    EXPECT_TRUE(queuedNames().empty());
    for (SomePtr* box : {found, plan, notes}) {
        ffi::Node_delete(box);
    }
}
