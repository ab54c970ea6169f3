// Sync runs end to end: a real session logged in to the loopback device-API
// server (encryption on), a data store with the real Lucene++ node index and
// workspaces, the real request layer and index-update queue; the download
// queue (real where a test says so), the upload queue and the history are
// doubles. The server's change list and nodes come from SyncListModel over
// the acknowledgement journal, the documents' data from FileDownloadModel.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/DoNodeUpdate.h"
#include "Keldar/Data/DownloadQueueImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Data/SyncAckQueue.h"
#include "Keldar/Data/SyncIndexFresh.h"
#include "Keldar/Data/SyncIndexStale.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/tests/DataStoreDoubles.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Interface/ItemProgressStage.h"
#include "Keldar/Interface/ProgressTracker.h"
#include "Keldar/Server/RequestQueue.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/Workflow/ConfirmSync.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoggedInStoreTest.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/SyncRunStoreMakers.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/UUID.h"
#include "Keldar/InstallID.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/GzipText.h"
#include "TestSupport/Loopback/FileDownloadModel.h"
#include "TestSupport/Loopback/SyncAckModel.h"
#include "TestSupport/Loopback/SyncListModel.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <lucene++/LuceneHeaders.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <set>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;
using ChannelNodeID = NodeIDConcreteType<NodeIDTypes::ChannelNode_type>;
using ServerNode = SyncListModel::ServerNode;

const std::string kSyncPassword = "Harbour-Lantern-58";
constexpr HandlerId kConfirmHandlerId = 44044;

// The controller of the runs: a real acknowledgement queue, a tracker, and
// the outcome of every run.
class RunController : public SyncControllerRecorder {
public:
    SyncAckPtr makeSyncAck() override
    {
        record("makeSyncAck");
        return acks ? acks->makeSyncAck() : SyncAckPtr();
    }
    boost::shared_ptr<ProgressTracker> getProgressTracker() override { return tracker; }
    void syncIndexDone(const boost::shared_ptr<SyncIndex>&, const Zyr::Error& error) override
    {
        lastFailed = static_cast<bool>(error);
        record("syncIndexDone");
        ++done;
    }
    void setScheduleEnabled(bool enabled) override
    {
        record("setScheduleEnabled");
        schedule = enabled;
    }
    bool isScheduleEnabled() const override { return schedule; }

    boost::shared_ptr<SyncAckQueue> acks;
    const boost::shared_ptr<ProgressTracker> tracker = boost::make_shared<ProgressTracker>("Sync");
    std::atomic<int> done{0};
    std::atomic<bool> lastFailed{false};
    std::atomic<bool> schedule{true};
};

// An index that fails every seventh write and records the rest.
class FlakyNodeIndex : public FakeNodeIndex {
public:
    void writeNode(NodePtr node, NoMetadataMerge merge, bool commitNow) override
    {
        if (++attempts % 7 == 0) {
            throw std::runtime_error("index write failed");
        }
        FakeNodeIndex::writeNode(std::move(node), merge, commitNow);
    }
    std::atomic<int> attempts{0};
};

std::vector<std::string> texts(const NodeIDListPtr& ids)
{
    std::vector<std::string> result;
    if (ids) {
        for (const NodeIDPtr& id : *ids) {
            result.push_back(id->toString());
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

class SyncRunLoopbackTest : public LoggedInStoreTest {
protected:
    SyncRunLoopbackTest() : LoggedInStoreTest(kSyncPassword)
    {
        for (const char* channel : {"SyncIndex", "SyncIndexFresh", "SyncIndexStale", "SyncIndexImpl"}) {
            Zyr::ChannelContainer::GetChannel(channel)->SetThreshold(Zyr::Channel::DEBUG);
        }
        // The workflow's stand-in: accepts below the threshold, vetoes above.
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr& event) {
                const auto confirm = boost::dynamic_pointer_cast<ConfirmSync>(event);
                ++confirmations;
                if (confirm->at3GThreshold() || confirm->exceedsAvailableSpace()) {
                    confirm->veto();
                } else {
                    confirm->accept();
                }
            },
            kConfirmHandlerId, typeid(ConfirmSync));
    }
    ~SyncRunLoopbackTest() override
    {
        EventBus::sharedInstance().unsubscribe(kConfirmHandlerId);
        nodes.releaseHeld(false);
        drainNamedQueues();
        controller->acks.reset();
        app.setDataStore({});
        store.reset();
        stopSession();
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
    }

    void open(boost::shared_ptr<NodeIndex> index = {})
    {
        DataStoreImpl::Makers makers = syncRunMakers(downloads, history);
        if (index) {
            makers.nodeIndex = [index](const DataStorePtr&) { return index; };
        }
        ASSERT_NO_FATAL_FAILURE(openWith(makers));
    }

    void openWith(const DataStoreImpl::Makers& makers)
    {
        DataStoreImpl::setMakers(makers);
        ASSERT_NO_FATAL_FAILURE(login());
        ASSERT_NO_FATAL_FAILURE(attachStore());
    }

    // Shuts the store down as the program's end does; its files stay.
    void closeStore()
    {
        drainNamedQueues();
        controller->acks.reset();
        app.setDataStore({});
        store.reset();
        session->shutdownDatastore();
        drainNamedQueues();
    }

    // The closed store made again by the same session, as the next start
    // makes it, with these makers.
    void reopenWith(const DataStoreImpl::Makers& makers)
    {
        DataStoreImpl::setMakers(makers);
        ASSERT_TRUE(session->makeDataStoreAvailable());
        ASSERT_NO_FATAL_FAILURE(attachStore());
    }

    // The session's own store: nodes write through their session's store,
    // so a second store of the same session would miss those writes.
    void attachStore()
    {
        store = boost::dynamic_pointer_cast<DataStoreImpl>(session->getDataStore());
        ASSERT_TRUE(store);
        app.setDataStore(store);
        controller->acks = boost::make_shared<SyncAckQueue>(controller, store, store->getBasePath() / "SyncAck");
    }

    // Opens the store and syncs these nodes to it, acknowledged.
    void syncDeviceNodes(const std::vector<std::int64_t>& ids)
    {
        ASSERT_NO_FATAL_FAILURE(open());
        for (std::int64_t id : ids) {
            nodes.putNode(file(id, "Device " + std::to_string(id)));
        }
        ASSERT_NO_FATAL_FAILURE(finish(makeOnlineRun()));
        ASSERT_NO_FATAL_FAILURE(sendAcks());
    }

    fs::path newRunFolder() const { return store->getBasePath() / "Sync" / UUID::makeRandom().toString(); }

    // The folder an interrupted run left: its marker and one page of
    // changes (the JSON objects, comma-separated) listed at 7000.
    fs::path leftRun(const std::string& changes) const
    {
        const fs::path folder = newRunFolder();
        fs::create_directories(folder);
        { std::ofstream marker((folder / "waiting_for_lists").string()); }
        JsonWrapper(R"({"syncListCreationTime": 7000, "nodeChanges": [)" + changes + "]}")
            .save(folder / "SyncList-page_0000.txt", Zyr::Crypto::KeyType::NodeState);
        return folder;
    }

    boost::shared_ptr<SyncIndexFresh> makeOnlineRun()
    {
        runFolder = newRunFolder();
        return boost::make_shared<SyncIndexFresh>(runFolder, controller, store);
    }

    // Starts the run and waits for its report.
    void finish(const boost::shared_ptr<SyncIndex>& run)
    {
        const int before = controller->done;
        run->startSync();
        ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->done > before; }, 60s));
        drainNamedQueues();
    }

    void sendAcks()
    {
        const std::size_t before = controller->count("ackQueueEmptied");
        controller->acks->sendQueue();
        ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->count("ackQueueEmptied") > before; }, 30s));
    }

    // "id type time" of each entry of the last batch the server received.
    std::multiset<std::string> lastBatch() const
    {
        std::multiset<std::string> entries;
        const std::vector<std::string> bodies = acks.bodies();
        if (bodies.empty()) {
            return entries;
        }
        for (const JsonWrapperPtr& entry : JsonWrapper(bodies.back()).getArrayOfObjects("nodeAcknowledgements")) {
            entries.insert(fmt::format("{0} {1} {2}", entry->getSubObject("handle")->getInt64_t("id"),
                                       entry->getString("entityChangeType"), entry->getInt64_t("syncTime")));
        }
        return entries;
    }

    bool indexed(std::int64_t id) const
    {
        return static_cast<bool>(store->getNodeIndex()->getNodeFromIndex(ChannelNodeID(id)));
    }
    std::vector<std::string> search(const std::wstring& text) const
    {
        return texts(store->getNodeIndex()->listResultsFor(Search(Search::UserGlobal(), text)));
    }
    boost::shared_ptr<const ItemProgressStage> lastStage() const
    {
        const auto stages = controller->tracker->getStages();
        return stages.empty() ? nullptr : boost::dynamic_pointer_cast<const ItemProgressStage>(stages.back());
    }
    // Whether the latest change of every node in the journal is acknowledged
    // (an earlier one that it superseded is never sent again).
    bool latestChangesAcknowledged() const
    {
        std::map<std::int64_t, bool> latest;
        for (const SyncAckModel::Change& change : acks.journal(device)) {
            latest[change.node] = change.acknowledged;
        }
        return std::all_of(latest.begin(), latest.end(), [](const auto& entry) { return entry.second; });
    }

    static ServerNode file(std::int64_t id, std::string name, std::optional<std::string> text = {})
    {
        ServerNode node;
        node.id = id;
        node.name = std::move(name);
        node.size = 1000 + id;
        node.parsedText = std::move(text);
        return node;
    }

    const SyncAckModel::Device device{"alice", InstallID::sharedInstance().getDevicePart()};
    SyncAckModel acks{server, model};
    SyncListModel nodes{server, model, acks, device};
    const boost::shared_ptr<RunController> controller = boost::make_shared<RunController>();
    const boost::shared_ptr<FakeDownloadQueue> downloads = boost::make_shared<FakeDownloadQueue>();
    const boost::shared_ptr<FakeRecentGroupFactory> history = boost::make_shared<FakeRecentGroupFactory>();
    std::atomic<int> confirmations{0};
    fs::path runFolder;
};

// The runs over the real node data and download queue: the documents come
// from the server's file endpoint into the encrypted store, and the queue
// reports to the run's controller, which the store also holds.
class SyncRunDownloadsLoopbackTest : public SyncRunLoopbackTest {
protected:
    void openWithDownloads() { ASSERT_NO_FATAL_FAILURE(openWith(downloadMakers())); }

    DataStoreImpl::Makers downloadMakers() const
    {
        DataStoreImpl::Makers makers = syncRunMakers(downloads, history);
        const DataStoreImpl::Makers real = DataStoreImpl::defaultMakers();
        makers.nodeDataFactory = real.nodeDataFactory;
        makers.downloadQueue = real.downloadQueue;
        const boost::shared_ptr<SyncController> recorder = controller;
        makers.syncController = [recorder](const DataStorePtr&) { return recorder; };
        return makers;
    }

    // The node with this document as its data, and the document served.
    void putDocument(std::int64_t id, const std::string& name, const std::string& bytes,
                     std::optional<std::string> text = {})
    {
        documents[id] = bytes;
        files->setDocument(id, bytes);
        ServerNode node = file(id, name, std::move(text));
        node.latestFileHash = FileDownloadModel::sha1Hex(bytes);
        node.size = static_cast<std::int64_t>(bytes.size());
        nodes.putNode(node);
    }

    static std::string document(std::int64_t id, char salt)
    {
        std::string bytes(2000 + static_cast<std::size_t>(id) * 37, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(
                (i * 11 + static_cast<std::size_t>(id) * 3 + static_cast<unsigned char>(salt)) % 251);
        }
        return bytes;
    }

    fs::path dataPath(std::int64_t id) const
    {
        return store->getNodeDataFactory()->getDownloadedFilePath(*NodeID::makeChannelNodeID(id));
    }

    // The node's data as the store holds it, decrypted; nothing when absent.
    std::optional<std::string> storedData(std::int64_t id) const
    {
        const fs::path path = dataPath(id);
        if (!fs::exists(path)) {
            return std::nullopt;
        }
        try {
            const InputStreamPtr stream = LocalStorage().openRead(path, Zyr::Crypto::KeyType::BinaryData);
            return std::string((std::istreambuf_iterator<char>(stream->get())), std::istreambuf_iterator<char>());
        } catch (...) {
            return std::nullopt;
        }
    }

    bool holdsServedData(const std::vector<std::int64_t>& ids) const
    {
        return std::all_of(ids.begin(), ids.end(), [this](std::int64_t id) {
            const auto found = documents.find(id);
            return found != documents.end() && storedData(id) == found->second;
        });
    }

    // Every file of the data folder (the data and their info records), by
    // path below it, with the SHA-1 of its bytes as on disk.
    std::map<std::string, std::string> dataFolderFiles() const
    {
        std::map<std::string, std::string> found;
        const fs::path folder = dataPath(1).parent_path();
        for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
            if (fs::is_regular_file(it->path())) {
                std::ifstream in(it->path().string(), std::ios::binary);
                found[fs::relative(it->path(), folder).string()] = FileDownloadModel::sha1Hex(
                    std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
            }
        }
        return found;
    }

    std::optional<FileDownloadModel> files{std::in_place, server, model};
    std::map<std::int64_t, std::string> documents;
};

} // namespace

TEST_F(SyncRunLoopbackTest, AnOnlineRunAppliesATwoPageListAndAcknowledgesWhatItApplied)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // What the device holds before: nodes 20 and 21 (to be deleted) and 12
    // (to be updated), from an earlier run.
    for (std::int64_t id : {12, 20, 21}) {
        nodes.putNode(file(id, "Earlier " + std::to_string(id)));
    }
    ASSERT_NO_FATAL_FAILURE(finish(makeOnlineRun()));
    ASSERT_FALSE(controller->lastFailed);
    ASSERT_NO_FATAL_FAILURE(sendAcks());
    ASSERT_TRUE(latestChangesAcknowledged());
    ASSERT_TRUE(indexed(20) && indexed(21) && indexed(12));

    ServerNode forecast = file(11, "Forecast", std::string("Quarterly revenue forecast"));
    nodes.putNode(forecast);
    nodes.putNode(file(12, "Earlier 12 revised"));
    ServerNode folder = file(13, "Reports");
    folder.file = false;
    nodes.putNode(folder);
    nodes.putNode(file(14, "Minutes", std::string("weekly agenda")));
    nodes.answerWithoutContent(14);
    nodes.deleteNode(20);
    nodes.deleteNode(21);
    nodes.addListedChange(12, "Delete");
    nodes.addListedChange(14, "update");
    nodes.setPageSize(4);
    const auto before = nodes.nodeRequests();
    const std::size_t downloadsBefore = downloads->downloads().size();
    const std::size_t pagesBefore = nodes.pageRequests().size();

    CoreLogCapture log;
    ASSERT_NO_FATAL_FAILURE(finish(makeOnlineRun()));
    EXPECT_FALSE(controller->lastFailed);
    EXPECT_EQ(controller->count("syncIndexDone"), 2u);
    EXPECT_EQ(confirmations, 2);

    const auto pages = nodes.pageRequests();
    EXPECT_EQ(std::vector<std::string>(pages.begin() + pagesBefore, pages.end()),
              (std::vector<std::string>{"true", "false"}));
    auto after = nodes.nodeRequests();
    for (std::int64_t id : {11, 12, 13, 14}) {
        EXPECT_EQ(after[id] - (before.count(id) ? before.at(id) : 0), 1) << id;
    }
    EXPECT_EQ(log.matching("Unhandled action \"Delete\" for ChannelNode-12").size(), 1u);
    EXPECT_EQ(log.matching("Duplicate sync list entry to ").size(), 1u);

    EXPECT_EQ(search(L"forecast"), std::vector<std::string>{"ChannelNode-11"});
    EXPECT_TRUE(indexed(14));
    EXPECT_TRUE(search(L"agenda").empty());
    EXPECT_FALSE(indexed(20));
    EXPECT_FALSE(indexed(21));
    EXPECT_EQ(history->calls.size(), 2u);
    EXPECT_EQ(downloads->dequeued(), (std::vector<std::string>{"ChannelNode-20", "ChannelNode-21"}));

    // Updated and added files are queued, without force; the folder is not.
    std::set<std::string> queued;
    const auto all = downloads->downloads();
    for (auto it = all.begin() + downloadsBefore; it != all.end(); ++it) {
        EXPECT_FALSE(it->force);
        EXPECT_EQ(it->priority, 1);
        queued.insert(it->id);
    }
    EXPECT_EQ(queued, (std::set<std::string>{"ChannelNode-11", "ChannelNode-12", "ChannelNode-14"}));
    EXPECT_FALSE(fs::exists(runFolder));

    ASSERT_NO_FATAL_FAILURE(sendAcks());
    const auto tree = nodes.tree();
    std::multiset<std::string> expected;
    for (std::int64_t id : {11, 13, 14}) {
        expected.insert(fmt::format("{0} add {1}", id, tree.at(id).syncTime));
    }
    expected.insert(fmt::format("12 update {0}", tree.at(12).syncTime));
    std::int64_t deleteTime = 0;
    for (const SyncAckModel::Change& change : acks.journal(device)) {
        if (change.changeType == "delete") {
            deleteTime = change.syncTime;
        }
    }
    expected.insert(fmt::format("20 delete {0}", deleteTime));
    expected.insert(fmt::format("21 delete {0}", deleteTime));
    EXPECT_EQ(lastBatch(), expected);
    EXPECT_TRUE(latestChangesAcknowledged());
}

TEST_F(SyncRunLoopbackTest, RemainingItemsSizeTheStageAndTheStageEndsComplete)
{
    ASSERT_NO_FATAL_FAILURE(open());
    for (std::int64_t id = 1; id <= 8; ++id) {
        nodes.putNode(file(id, "Item " + std::to_string(id)));
    }
    nodes.setPageSize(4);
    ASSERT_NO_FATAL_FAILURE(finish(makeOnlineRun()));
    EXPECT_FALSE(controller->lastFailed);
    const auto stage = lastStage();
    ASSERT_TRUE(stage);
    // Two pages, the first page's four nodes counted one by one (two items
    // each), and "remainingItems" 4 adding eight items for the rest.
    EXPECT_EQ(stage->getTotalItems(), 2 + 4 * 2 + 8);
    EXPECT_EQ(stage->getDoneItems(), stage->getTotalItems());
}

TEST_F(SyncRunLoopbackTest, AVetoAppliesNothingAndALaterPageAnswered503EndsTheRunWithAnError)
{
    ASSERT_NO_FATAL_FAILURE(open());
    for (std::int64_t id = 1; id <= 4; ++id) {
        nodes.putNode(file(id, "Big " + std::to_string(id)));
    }
    nodes.setPageSize(2);
    nodes.setTotalDownloadSize(52428800);
    const auto vetoed = makeOnlineRun();
    ASSERT_NO_FATAL_FAILURE(finish(vetoed));
    EXPECT_FALSE(controller->lastFailed);
    EXPECT_TRUE(vetoed->wasVetoed());
    EXPECT_FALSE(controller->schedule);
    EXPECT_EQ(nodes.pageRequests(), std::vector<std::string>{"true"});
    EXPECT_TRUE(nodes.nodeRequests().empty());
    for (std::int64_t id = 1; id <= 4; ++id) {
        EXPECT_FALSE(indexed(id)) << id;
    }
    EXPECT_FALSE(fs::exists(runFolder));

    // The first page answers; the second is refused.
    nodes.setTotalDownloadSize(0);
    nodes.scriptPageFaults({std::nullopt, SyncListModel::PageFault::Unavailable});
    ASSERT_NO_FATAL_FAILURE(finish(makeOnlineRun()));
    EXPECT_TRUE(controller->lastFailed);
    EXPECT_EQ(nodes.pageRequests(), (std::vector<std::string>{"true", "true", "false"}));
}

TEST_F(SyncRunLoopbackTest, TheServerGoingAwayWhileNodesAreHeldRemovesNothing)
{
    ASSERT_NO_FATAL_FAILURE(open());
    for (std::int64_t id = 1; id <= 3; ++id) {
        nodes.putNode(file(id, "Kept " + std::to_string(id)));
    }
    ASSERT_NO_FATAL_FAILURE(finish(makeOnlineRun()));
    ASSERT_NO_FATAL_FAILURE(sendAcks());
    ASSERT_TRUE(indexed(1) && indexed(2) && indexed(3));

    for (std::int64_t id = 1; id <= 3; ++id) {
        nodes.putNode(file(id, "Changed " + std::to_string(id)));
    }
    for (std::int64_t id = 10; id <= 15; ++id) {
        nodes.putNode(file(id, "New " + std::to_string(id)));
    }
    nodes.holdNodesAfter(2);
    const auto run = makeOnlineRun();
    const int before = controller->done;
    run->startSync();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return nodes.heldNodeRequests() > 0; }, 30s));
    nodes.releaseHeld(false);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->done > before; }, 60s));
    drainNamedQueues();
    EXPECT_TRUE(controller->lastFailed);
    for (std::int64_t id = 1; id <= 3; ++id) {
        EXPECT_TRUE(indexed(id)) << id;
    }
    EXPECT_TRUE(downloads->dequeued().empty());
    EXPECT_TRUE(history->calls.empty());
    int missing = 0;
    for (std::int64_t id = 10; id <= 15; ++id) {
        missing += indexed(id) ? 0 : 1;
    }
    EXPECT_GT(missing, 0);
    // What was not applied was not acknowledged either: the next run brings it.
    nodes.setReachable(true);
    ASSERT_NO_FATAL_FAILURE(sendAcks());
    ASSERT_NO_FATAL_FAILURE(finish(makeOnlineRun()));
    EXPECT_FALSE(controller->lastFailed);
    for (std::int64_t id = 10; id <= 15; ++id) {
        EXPECT_TRUE(indexed(id)) << id;
    }
}

// The server goes away while node replies are held, its file endpoint with
// it: the downloads that the applied nodes queued fail, and no data file is
// replaced, cut or removed; the next run brings the rest.
TEST_F(SyncRunDownloadsLoopbackTest, TheServerGoingAwayMidRunLeavesEveryDataFileAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(openWithDownloads());
    ASSERT_TRUE(boost::dynamic_pointer_cast<DownloadQueueImpl>(store->getDownloadQueue()));
    for (std::int64_t id = 1; id <= 3; ++id) {
        putDocument(id, "Kept " + std::to_string(id), document(id, 'a'));
    }
    ASSERT_NO_FATAL_FAILURE(finish(makeOnlineRun()));
    ASSERT_FALSE(controller->lastFailed);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return holdsServedData({1, 2, 3}); }, 60s));
    ASSERT_TRUE(drainNamedQueues());
    ASSERT_NO_FATAL_FAILURE(sendAcks());
    ASSERT_TRUE(indexed(1) && indexed(2) && indexed(3));
    const std::map<std::int64_t, std::string> kept = documents;
    const std::map<std::string, std::string> before = dataFolderFiles();
    // The three documents and their info records.
    ASSERT_EQ(before.size(), 6u);

    // Newer data for the three, and six new documents.
    for (std::int64_t id = 1; id <= 3; ++id) {
        putDocument(id, "Changed " + std::to_string(id), document(id, 'b'));
    }
    for (std::int64_t id = 10; id <= 15; ++id) {
        putDocument(id, "New " + std::to_string(id), document(id, 'b'));
    }
    nodes.holdNodesAfter(2);
    const auto run = makeOnlineRun();
    const int done = controller->done;
    const std::size_t failedBefore = controller->count("binaryDataFailed");
    run->startSync();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return nodes.heldNodeRequests() > 0; }, 30s));
    // Gone: the held replies and every later request end without an answer.
    // No download has been answered yet (the node requests, queued first,
    // fill the transport's places, and the held one stops the server); the
    // route is swapped under the server's lock, so none is once they go.
    server.route("GET", std::string(FileDownloadModel::FilePrefix) + "*", [](const RecordedRequest&) {
        Reply dropped;
        dropped.closeWithoutAnswer = true;
        return dropped;
    });
    nodes.releaseHeld(false);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->done > done; }, 60s));
    // The two applied nodes queued downloads; their failures end the
    // queue's pass.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->count("binaryDataFailed") > failedBefore; }, 60s));
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_TRUE(controller->lastFailed);
    EXPECT_EQ(dataFolderFiles(), before);
    for (std::int64_t id = 1; id <= 3; ++id) {
        EXPECT_TRUE(indexed(id)) << id;
        EXPECT_EQ(storedData(id), kept.at(id)) << id;
    }
    int missing = 0;
    for (std::int64_t id = 10; id <= 15; ++id) {
        EXPECT_FALSE(fs::exists(dataPath(id))) << id;
        missing += indexed(id) ? 0 : 1;
    }
    EXPECT_GT(missing, 0);
    EXPECT_TRUE(history->calls.empty());

    // Back: the next run brings the nodes, and the controller's restart of
    // the queue the documents, the newer ones in place of the kept.
    nodes.setReachable(true);
    files.emplace(server, model);
    for (const auto& [id, bytes] : documents) {
        files->setDocument(id, bytes);
    }
    ASSERT_NO_FATAL_FAILURE(sendAcks());
    ASSERT_NO_FATAL_FAILURE(finish(makeOnlineRun()));
    EXPECT_FALSE(controller->lastFailed);
    for (std::int64_t id = 10; id <= 15; ++id) {
        EXPECT_TRUE(indexed(id)) << id;
    }
    store->getDownloadQueue()->restartDownloads();
    EXPECT_TRUE(pumpMainLoopUntil([&] { return holdsServedData({1, 2, 3, 10, 11, 12, 13, 14, 15}); }, 60s));
}

TEST_F(SyncRunLoopbackTest, CancelWithNodeRequestsPendingEndsTheRunWithAnError)
{
    ASSERT_NO_FATAL_FAILURE(open());
    for (std::int64_t id = 1; id <= 8; ++id) {
        nodes.putNode(file(id, "Pending " + std::to_string(id)));
    }
    nodes.holdNodesAfter(0);
    const auto run = makeOnlineRun();
    const int before = controller->done;
    run->startSync();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return nodes.heldNodeRequests() > 0; }, 30s));
    run->cancel();
    nodes.releaseHeld(true);
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        run->waitUntilDone();
        returned = true;
    });
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->done > before; }, 60s));
    const auto reported = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil([&] { return returned.load(); }, 10s));
    // Polling every 100 ms; generous for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - reported, 5s);
    waiter.join();
    drainNamedQueues();
    EXPECT_TRUE(controller->lastFailed);
    EXPECT_EQ(run->pendingOperations(), 0);
    EXPECT_FALSE(fs::exists(runFolder));
    EXPECT_EQ(controller->count("syncIndexDone"), 1u);
}

// A list of more changes than may have node requests at once: the rest wait
// without a request (the session's queue never holds them all), every node
// arrives once places free up, and a cancel ends the waiting ones with the
// run.
TEST_F(SyncRunLoopbackTest, ChangesBeyondTheNodeRequestsAllowedWaitWithoutARequest)
{
    ASSERT_NO_FATAL_FAILURE(open());
    constexpr std::int64_t kChanges = 3 * static_cast<std::int64_t>(SyncIndexFresh::MaxNodeRequests);
    const auto requestsInTheQueue = [this] {
        const boost::shared_ptr<RequestQueue> queue = session->getRequestQueue();
        return queue->pendingCount() + queue->progressingRequests().size();
    };
    // One page: the server answers one request at a time, so a held node
    // reply would hold a later page back.
    nodes.setPageSize(static_cast<std::size_t>(kChanges));
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "released");
        const std::int64_t first = cancel ? 1000 : 1;
        for (std::int64_t id = first; id < first + kChanges; ++id) {
            nodes.putNode(file(id, "Waiting " + std::to_string(id)));
        }
        nodes.holdNodesAfter(0);
        const auto run = makeOnlineRun();
        const int before = controller->done;
        run->startSync();
        // No node is answered yet, so once every change is counted each
        // has its operation open, with or without a request.
        ASSERT_TRUE(pumpMainLoopUntil(
            [&] { return nodes.heldNodeRequests() > 0 && run->pendingOperations() >= kChanges; }, 30s))
            << nodes.heldNodeRequests() << " held, " << run->pendingOperations() << " open";
        EXPECT_LE(requestsInTheQueue(), SyncIndexFresh::MaxNodeRequests);
        if (cancel) {
            run->cancel();
        }
        nodes.releaseHeld(true);
        ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->done > before; }, 60s));
        drainNamedQueues();
        EXPECT_EQ(controller->lastFailed, cancel);
        EXPECT_EQ(run->pendingOperations(), 0);
        int arrived = 0;
        for (std::int64_t id = first; id < first + kChanges; ++id) {
            arrived += indexed(id) ? 1 : 0;
        }
        if (cancel) {
            EXPECT_LT(arrived, kChanges);
            EXPECT_FALSE(fs::exists(runFolder));
        } else {
            EXPECT_EQ(arrived, kChanges);
            ASSERT_NO_FATAL_FAILURE(sendAcks());
        }
    }
}

TEST_F(SyncRunLoopbackTest, AReplayAppliesWhatAnInterruptedRunLeft)
{
    ASSERT_NO_FATAL_FAILURE(syncDeviceNodes({100, 200}));
    ASSERT_TRUE(indexed(100) && indexed(200));

    // A page that adds 300 and deletes 200, and a node file of 400 in "add".
    const fs::path folder = leftRun(R"({"entityChangeType": "add", "handle": {"id": 300}},)"
                                    R"({"entityChangeType": "delete", "handle": {"id": 200}})");
    fs::create_directories(folder / "add");
    const fs::path nodeFile = folder / "add" / "ChannelNode-400";
    LocalStorage().openWrite(nodeFile, Zyr::Crypto::KeyType::NodeState, nodeFile, LocalStorage::Truncate,
                             [](const OutputStreamPtr& stream) {
                                 stream->get() << R"({"id": 400, "name": "Left behind", "nodeType": "FILE", "syncTime": 4400})"
                                     << "\n:" << gzipText(SyncListModel::storedTokens("leftover minutes"));
                             });

    CoreLogCapture log;
    ASSERT_NO_FATAL_FAILURE(finish(boost::make_shared<SyncIndexStale>(folder, controller, store)));
    EXPECT_FALSE(controller->lastFailed);
    EXPECT_FALSE(indexed(200));
    EXPECT_TRUE(indexed(100));
    EXPECT_EQ(downloads->dequeued(), std::vector<std::string>{"ChannelNode-200"});
    EXPECT_EQ(history->calls.size(), 1u);
    EXPECT_EQ(log.matching("Ignoring queued list command to add ChannelNode-300").size(), 1u);
    EXPECT_TRUE(indexed(400));
    EXPECT_EQ(search(L"leftover"), std::vector<std::string>{"ChannelNode-400"});
    EXPECT_FALSE(fs::exists(folder));
    ASSERT_NO_FATAL_FAILURE(sendAcks());
    EXPECT_EQ(lastBatch(), (std::multiset<std::string>{"200 delete 7000", "400 add 4400"}));

    // Only the marker: ends at once, without error.
    const fs::path empty = newRunFolder();
    fs::create_directories(empty);
    { std::ofstream marker((empty / "waiting_for_lists").string()); }
    ASSERT_NO_FATAL_FAILURE(finish(boost::make_shared<SyncIndexStale>(empty, controller, store)));
    EXPECT_FALSE(controller->lastFailed);
    EXPECT_FALSE(fs::exists(empty));
}

// A store that the program's earlier layout left when it was killed during
// a sync: node files of one node each in the run's "add" and "update"
// folders, and download records of one node each: for 3, indexed by an
// earlier sync whose download of it never succeeded, and for 10 and 11,
// which the killed run had queued without yet deleting their node files.
// The next start replays the run, syncs online and downloads: every node is
// indexed once with its latest content, every document arrives once, and
// none of the old files stays.
TEST_F(SyncRunDownloadsLoopbackTest, AStoreOfOneNodeFilesAndRecordsResumesWithNothingLostOrDoubled)
{
    // The earlier sync: 1 and 2 with their data on the device, 3 without.
    ASSERT_NO_FATAL_FAILURE(openWithDownloads());
    putDocument(1, "Kept 1", document(1, 'a'), "quarterly minutes");
    putDocument(2, "Draft 2", document(2, 'a'), "draft ledger");
    putDocument(3, "Pending 3", document(3, 'a'), "pending memo");
    files->scriptStatuses(3, std::vector<int>(DownloadQueueImpl::MaxAttempts, 500));
    ASSERT_NO_FATAL_FAILURE(finish(makeOnlineRun()));
    ASSERT_FALSE(controller->lastFailed);
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            return holdsServedData({1, 2})
                   && files->answers(3).size() == static_cast<std::size_t>(DownloadQueueImpl::MaxAttempts);
        },
        60s));
    ASSERT_TRUE(drainNamedQueues());
    ASSERT_NO_FATAL_FAILURE(sendAcks());
    ASSERT_TRUE(indexed(3));
    ASSERT_FALSE(fs::exists(dataPath(3)));

    // What the killed run had fetched: 2 revised, 10 to 12 new.
    putDocument(2, "Revised 2", document(2, 'b'), "revised ledger");
    putDocument(10, "Added 10", document(10, 'b'), "harbour survey");
    putDocument(11, "Added 11", document(11, 'b'), "lantern inventory");
    putDocument(12, "Added 12", document(12, 'b'), "meadow atlas");
    const std::map<std::int64_t, ServerNode> served = nodes.tree();
    const fs::path queueFolder = DownloadQueueImpl::folderFor(store->getBasePath());
    const fs::path syncRoot = store->getBasePath() / "Sync";

    const fs::path left = leftRun(R"({"entityChangeType": "add", "handle": {"id": 10}},)"
                                  R"({"entityChangeType": "add", "handle": {"id": 11}},)"
                                  R"({"entityChangeType": "add", "handle": {"id": 12}},)"
                                  R"({"entityChangeType": "update", "handle": {"id": 2}})");
    const LocalStorage storage;
    const auto writeNodeFile = [&](const std::string& change, std::int64_t id) {
        fs::create_directories(left / change);
        const fs::path path = left / change / NodeID::makeChannelNodeID(id)->fileName();
        const ServerNode& node = served.at(id);
        storage.openWrite(path, Zyr::Crypto::KeyType::NodeState, path, LocalStorage::Truncate,
                          [&node](const OutputStreamPtr& stream) {
                              stream->get() << SyncListModel::nodeObject(node) << "\n:"
                                            << gzipText(SyncListModel::storedTokens(*node.parsedText));
                          });
    };
    for (std::int64_t id : {10, 11, 12}) {
        writeNodeFile("add", id);
    }
    writeNodeFile("update", 2);

    // The queue reads its records when the store opens; the folder holds
    // only what the earlier layout wrote.
    ASSERT_NO_FATAL_FAILURE(closeStore());
    fs::remove_all(queueFolder);
    fs::create_directories(queueFolder);
    const auto writeRecord = [&](std::int64_t id, int sequence) {
        const std::string text = nlohmann::json{{"id", id},
                                                {"type", NodeID::makeChannelNodeID(id)->getModelType()},
                                                {"priority", 1},
                                                {"sequence", sequence},
                                                {"force", false},
                                                {"fileName", served.at(id).name},
                                                {"state", "queued"},
                                                {"hash", ""}}
                                     .dump();
        storage.openWrite(Zyr::Crypto::KeyType::NodeState, queueFolder / NodeID::makeChannelNodeID(id)->fileName(),
                          [&text](OutputStreamPtr stream) { stream->get() << text; });
    };
    writeRecord(3, 7);
    writeRecord(10, 8);
    writeRecord(11, 9);
    std::map<std::int64_t, std::size_t> answered;
    for (const auto& [id, bytes] : documents) {
        answered[id] = files->answers(id).size();
    }
    const auto answersSince = [&](std::int64_t id) {
        const std::vector<int> all = files->answers(id);
        return std::vector<int>(all.begin() + static_cast<std::ptrdiff_t>(answered.at(id)), all.end());
    };

    // The next start: the replay of what the killed run left, its
    // acknowledgements, the online run, then the documents.
    ASSERT_NO_FATAL_FAILURE(reopenWith(downloadMakers()));
    for (std::int64_t id : {3, 10, 11}) {
        ASSERT_TRUE(store->getDownloadQueue()->isQueued(NodeID::makeChannelNodeID(id))) << id;
    }
    ASSERT_NO_FATAL_FAILURE(finish(boost::make_shared<SyncIndexStale>(left, controller, store)));
    EXPECT_FALSE(controller->lastFailed);
    EXPECT_FALSE(fs::exists(left));
    ASSERT_NO_FATAL_FAILURE(sendAcks());
    const auto ack = [&](std::int64_t id, const char* change) {
        return fmt::format("{0} {1} {2}", id, change, served.at(id).syncTime);
    };
    EXPECT_EQ(lastBatch(), (std::multiset<std::string>{ack(2, "update"), ack(10, "add"), ack(11, "add"), ack(12, "add")}));
    ASSERT_NO_FATAL_FAILURE(finish(makeOnlineRun()));
    EXPECT_FALSE(controller->lastFailed);
    const std::size_t drained = controller->count("noBinaryDataLeft");
    store->getDownloadQueue()->restartDownloads();
    const auto filesIn = [](const fs::path& folder) {
        std::size_t count = 0;
        if (fs::exists(folder)) {
            for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
                count += fs::is_regular_file(it->path()) ? 1 : 0;
            }
        }
        return count;
    };
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            return controller->count("noBinaryDataLeft") > drained && holdsServedData({1, 2, 3, 10, 11, 12})
                   && filesIn(queueFolder) == 0;
        },
        60s));
    ASSERT_TRUE(drainNamedQueues());

    // Every node once, with its latest content.
    const Search everything(Search::Programmatic(), Lucene::newLucene<Lucene::MatchAllDocsQuery>(), Search::NodeOrder,
                            Search::Ascending, Search::DEFAULT_MAX_RESULTS);
    EXPECT_EQ(texts(store->getNodeIndex()->listResultsFor(everything)),
              (std::vector<std::string>{"ChannelNode-1", "ChannelNode-10", "ChannelNode-11", "ChannelNode-12",
                                        "ChannelNode-2", "ChannelNode-3"}));
    EXPECT_EQ(search(L"harbour"), std::vector<std::string>{"ChannelNode-10"});
    EXPECT_EQ(search(L"lantern"), std::vector<std::string>{"ChannelNode-11"});
    EXPECT_EQ(search(L"meadow"), std::vector<std::string>{"ChannelNode-12"});
    EXPECT_EQ(search(L"revised"), std::vector<std::string>{"ChannelNode-2"});
    EXPECT_TRUE(search(L"draft").empty());
    const NodePtr revised = store->getNodeIndex()->getNodeFromIndex(ChannelNodeID(2));
    ASSERT_TRUE(revised);
    EXPECT_EQ(revised->getTitle(), "Revised 2");
    // Each document's content once since the restart; 1's data was already
    // here. A node whose resumed download ended before the online run
    // listed it again is asked once more, with its tag: not modified.
    EXPECT_TRUE(answersSince(1).empty());
    for (std::int64_t id : {2, 3, 10, 11, 12}) {
        const std::vector<int> answers = answersSince(id);
        EXPECT_EQ(std::count(answers.begin(), answers.end(), 200), 1) << id;
        EXPECT_EQ(std::count(answers.begin(), answers.end(), 200) + std::count(answers.begin(), answers.end(), 304),
                  static_cast<std::ptrdiff_t>(answers.size()))
            << id;
    }
    EXPECT_EQ(filesIn(queueFolder), 0u);
    EXPECT_TRUE(fs::is_empty(syncRoot));
    EXPECT_TRUE(latestChangesAcknowledged());
}

TEST_F(SyncRunLoopbackTest, AReplayedDeleteTakesTheNodeOutOfEveryWorkspaceAndFolder)
{
    ASSERT_NO_FATAL_FAILURE(syncDeviceNodes({100, 200}));

    // 200 filed in two folders of Cases and directly in Inbox, beside 100.
    const boost::shared_ptr<WorkspaceSource> workspaces = store->getWorkspaceSource();
    const NodeIDPtr doomed = NodeID::makeChannelNodeID(200);
    const NodeIDPtr kept = NodeID::makeChannelNodeID(100);
    NodeIDPtr cases, inbox, open, closed;
    {
        const WorkspaceSource::Saver batch(workspaces);
        cases = workspaces->addWorkspace("Cases", batch);
        inbox = workspaces->addWorkspace("Inbox", batch);
        open = workspaces->addWorkspaceFolder("Open", cases, batch);
        closed = workspaces->addWorkspaceFolder("Closed", cases, batch);
        workspaces->addChildNode(cases, open, batch);
        workspaces->addChildNode(cases, closed, batch);
        for (const NodeIDPtr& holder : {open, closed, inbox}) {
            workspaces->addChildNode(holder, doomed, batch);
        }
        workspaces->addChildNode(open, kept, batch);
    }
    ASSERT_EQ(workspaces->workspacesContainingNode(doomed)->size(), 2u);

    const fs::path folder = leftRun(R"({"entityChangeType": "delete", "handle": {"id": 200}})");
    ASSERT_NO_FATAL_FAILURE(finish(boost::make_shared<SyncIndexStale>(folder, controller, store)));
    EXPECT_FALSE(controller->lastFailed);
    EXPECT_FALSE(indexed(200));
    EXPECT_TRUE(workspaces->workspacesContainingNode(doomed)->empty());
    EXPECT_EQ(texts(workspaces->listChildrenFor(*open)), std::vector<std::string>{"ChannelNode-100"});
    EXPECT_TRUE(texts(workspaces->listChildrenFor(*closed)).empty());
    EXPECT_TRUE(texts(workspaces->listChildrenFor(*inbox)).empty());
    EXPECT_EQ(texts(workspaces->listChildrenFor(*cases)), texts(boost::make_shared<NodeIDList>(NodeIDList{open, closed})));
    ASSERT_NO_FATAL_FAILURE(sendAcks());
    EXPECT_EQ(lastBatch(), std::multiset<std::string>{"200 delete 7000"});
}

TEST_F(SyncRunLoopbackTest, AMalformedSecondPageIsDeletedAndEndsListingWithAnError)
{
    ASSERT_NO_FATAL_FAILURE(open());
    for (std::int64_t id = 1; id <= 4; ++id) {
        nodes.putNode(file(id, "Paged " + std::to_string(id)));
    }
    nodes.setPageSize(2);
    nodes.scriptPageFaults({std::nullopt, SyncListModel::PageFault::Malformed});
    CoreLogCapture log;
    ASSERT_NO_FATAL_FAILURE(finish(makeOnlineRun()));
    EXPECT_TRUE(controller->lastFailed);
    EXPECT_EQ(nodes.pageRequests(), (std::vector<std::string>{"true", "false"}));
    const auto unreadable = log.matching("Could not read sync list from ");
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_NE(unreadable[0].message.find((runFolder / "SyncList-page_0001.txt").string() + " - deleting it"),
              std::string::npos);
    EXPECT_EQ(log.matching("Couldn't process the syncList JSON from ").size(), 1u);
    EXPECT_FALSE(fs::exists(runFolder / "SyncList-page_0001.txt"));
    // The list was not fully received: the marker stays, with its folder.
    EXPECT_TRUE(fs::exists(runFolder / "waiting_for_lists"));
    EXPECT_TRUE(indexed(1) && indexed(2));
    EXPECT_FALSE(indexed(3) || indexed(4));
}

TEST_F(SyncRunLoopbackTest, AFirstPageThatFailsAppliesNothing)
{
    for (const SyncListModel::PageFault fault :
         {SyncListModel::PageFault::Unavailable, SyncListModel::PageFault::CutOff}) {
        SCOPED_TRACE(static_cast<int>(fault));
        if (!store) {
            ASSERT_NO_FATAL_FAILURE(open());
            nodes.putNode(file(1, "Never fetched"));
        }
        nodes.scriptPageFaults({fault});
        ASSERT_NO_FATAL_FAILURE(finish(makeOnlineRun()));
        EXPECT_TRUE(controller->lastFailed);
        EXPECT_EQ(confirmations, 0);
        EXPECT_TRUE(nodes.nodeRequests().empty());
        EXPECT_FALSE(indexed(1));
        EXPECT_FALSE(fs::exists(runFolder / "SyncList-page_0000.txt"));
    }
}

TEST_F(SyncRunLoopbackTest, NodeFilesAreReadUpToTheirSeparatorAndDeletedWhateverTheirContent)
{
    ASSERT_NO_FATAL_FAILURE(open());
    const fs::path folder = newRunFolder();
    const auto write = [&](const std::string& name, const std::string& bytes) {
        const fs::path path = folder / "add" / name;
        LocalStorage().openWrite(path, Zyr::Crypto::KeyType::NodeState, path, LocalStorage::Truncate,
                                 [&](const OutputStreamPtr& stream) { stream->get() << bytes; });
        return path;
    };
    const auto node = [](std::int64_t id, const std::string& contentType) {
        return fmt::format(R"({{"id": {0}, "name": "Node {0}", "nodeType": "FILE", "syncTime": {1}{2}}})", id,
                           id * 10, contentType.empty() ? "" : R"(, "contentType": ")" + contentType + "\"");
    };
    const std::string juliet = gzipText(SyncListModel::storedTokens("juliet"));
    struct Case {
        std::int64_t id;
        std::string contentType;
        std::string tail; // after the JSON value
        const char* word; // found in the parsed content, or null
        bool formInstance;
    };
    const std::vector<Case> cases{
        {501, "", "", nullptr, false},
        {502, "application/pdf", "\n:" + gzipText(SyncListModel::storedTokens("alpha")), "alpha", false},
        {503, "", "\nskipped bytes:" + gzipText(SyncListModel::storedTokens("bravo")), "bravo", false},
        {504, "application/json", "\n:" + gzipText(SyncListModel::storedTokens("charlie")), "charlie", true},
        {505, "", "\nno separator at all", nullptr, false},
        // A term longer than the index holds (a few hundred bytes of gzip):
        // the text before it is indexed, the rest dropped with an error.
        {508, "", "\n:" + gzipText("delta:0:5:1 " + std::string(1000000, 'z') + ":6::1 echo:7:11:1"), "delta", false},
        // A negative position increment, which the index writer would refuse
        // with the whole node: the node is indexed with the text before it.
        {509, "", "\n:" + gzipText("foxtrot:0:7:1 golf:8:12:-6 hotel:13:18:1"), "foxtrot", false},
        // Nothing after the separator is no text; a gzip stream cut short
        // (here its footer) or no gzip at all is damage, logged with the file.
        {510, "", "\n:", nullptr, false},
        {511, "", "\n:" + juliet.substr(0, juliet.size() - 4), "juliet", false},
        {512, "", "\n:no gzip here", nullptr, false},
    };
    for (const Case& c : cases) {
        write(fmt::format("ChannelNode-{0}", c.id), node(c.id, c.contentType) + c.tail);
    }
    const fs::path empty = write("ChannelNode-506", "");

    CoreLogCapture log;
    ASSERT_NO_FATAL_FAILURE(finish(boost::make_shared<SyncIndexStale>(folder, controller, store)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const NodeIDPtr id = c.formInstance ? NodeID::makeFormInstanceNodeID(c.id) : NodeID::makeChannelNodeID(c.id);
        EXPECT_TRUE(store->getNodeIndex()->getNodeFromIndex(*id));
        if (c.word) {
            const std::string text(c.word);
            EXPECT_EQ(search(std::wstring(text.begin(), text.end())), std::vector<std::string>{id->toString()});
        }
    }
    EXPECT_EQ(log.matching(fmt::format("JsonWrapperPtr was NULL in DoNodeUpdate() for file {0} : file exists=true",
                                       empty.string()))
                  .size(),
              1u);
    EXPECT_TRUE(search(L"echo").empty());
    EXPECT_TRUE(search(L"hotel").empty());
    EXPECT_EQ(log.matching("Stored token stream malformed after 1 tokens").size(), 2u);
    const auto damaged = log.matching("is damaged after");
    ASSERT_EQ(damaged.size(), 2u);
    for (const char* file : {"ChannelNode-511 is damaged after 12 bytes (cut short)",
                             "ChannelNode-512 is damaged after 0 bytes (no gzip header)"}) {
        const auto naming = [&](const CapturedCoreLine& line) { return line.message.find(file) != std::string::npos; };
        EXPECT_EQ(std::count_if(damaged.begin(), damaged.end(), naming), 1) << file;
    }
    EXPECT_FALSE(fs::exists(folder));
    ASSERT_NO_FATAL_FAILURE(sendAcks());
    EXPECT_EQ(lastBatch(), (std::multiset<std::string>{"501 add 5010", "502 add 5020", "503 add 5030",
                                                       "504 add 5040", "505 add 5050", "508 add 5080",
                                                       "509 add 5090", "510 add 5100", "511 add 5110",
                                                       "512 add 5120"}));

    // A job that runs after the run was cancelled deletes its file unapplied.
    const fs::path later = newRunFolder();
    const auto run = boost::make_shared<SyncIndexStale>(later, controller, store);
    run->startOperation(0, [](const boost::shared_ptr<Server>&, const boost::shared_ptr<DataStore>&) {});
    run->cancel();
    const fs::path nodeFile = later / "add" / "ChannelNode-507";
    LocalStorage().openWrite(nodeFile, Zyr::Crypto::KeyType::NodeState, nodeFile, LocalStorage::Truncate,
                             [&](const OutputStreamPtr& stream) { stream->get() << node(507, ""); });
    const int before = controller->done;
    DoNodeUpdate(run, nodeFile, "add", SyncAckPtr(), store)();
    EXPECT_FALSE(fs::exists(nodeFile));
    EXPECT_FALSE(indexed(507));
    EXPECT_EQ(controller->done, before + 1);
    EXPECT_TRUE(controller->lastFailed);
}

TEST_F(SyncRunLoopbackTest, FailingIndexWritesStillEndTheRunOnce)
{
    const auto index = boost::make_shared<FlakyNodeIndex>();
    ASSERT_NO_FATAL_FAILURE(open(index));
    const fs::path folder = newRunFolder();
    for (std::int64_t id = 1; id <= 300; ++id) {
        const fs::path path = folder / "add" / fmt::format("ChannelNode-{0}", id);
        LocalStorage().openWrite(path, Zyr::Crypto::KeyType::NodeState, path, LocalStorage::Truncate,
                                 [&](const OutputStreamPtr& stream) {
                                     stream->get() << fmt::format(R"({{"id": {0}, "name": "N{0}"}})", id);
                                 });
    }
    const auto run = boost::make_shared<SyncIndexStale>(folder, controller, store);
    CoreLogCapture log;
    ASSERT_NO_FATAL_FAILURE(finish(run));
    EXPECT_EQ(index->attempts, 300);
    EXPECT_EQ(controller->count("syncIndexDone"), 1u);
    EXPECT_EQ(run->pendingOperations(), 0);
    EXPECT_EQ(log.matching("Unexpected error in DoNodeUpdate() for file").size(), 300u / 7);
    EXPECT_FALSE(fs::exists(folder));

    run->operationFinished();
    EXPECT_EQ(log.matching("operationFinished has been called too many times. PendingOperations count of -1 "
                           "should not be negative.")
                  .size(),
              1u);
    EXPECT_EQ(controller->count("syncIndexDone"), 1u);
}

namespace {

struct SyncChildRun {
    std::vector<std::string> lines;
    bool killed = false;
    int exitCode = -1;
};

// Runs the crash child against the fixture's server; kills it (SIGKILL) as
// soon as it prints `killAt`, or lets it run to its end when that is empty.
SyncChildRun runSyncChild(const LoopbackServer& server, const std::string& crashPoint, const std::string& killAt,
                          const fs::path& errorLog)
{
    ChildProcessOptions options;
    options.errorFile = errorLog.string();
    options.onLine = [&killAt](const std::string& line) { return !killAt.empty() && line == killAt; };
    const ChildProcessRun child = runChildProcess(
        {programBeside(VELMOR_SYNC_CRASH_CHILD), server.url(), server.anchorFile().string(), kSyncPassword,
         crashPoint, "20"},
        options);
    SyncChildRun run;
    run.lines = child.lines;
    run.killed = child.killed;
    run.exitCode = child.exitCode;
    return run;
}

} // namespace

// A child process is killed after the first page, after its third applied
// node file (the server holding the nodes after the fifth) and inside a
// delete step, each time restarted on the same store; a last run replays
// and syncs to its end.
TEST_F(SyncRunLoopbackTest, RunsKilledAtTheirStepsLeaveNothingThatAReplayAndANewRunDoNotSettle)
{
    for (std::int64_t id = 1; id <= 10; ++id) {
        nodes.putNode(file(id, "Crash " + std::to_string(id)));
    }
    const fs::path logs = scratch.path();

    const SyncChildRun afterPage = runSyncChild(server, "page", "page", logs / "child-page.log");
    ASSERT_TRUE(afterPage.killed);

    nodes.holdNodesAfter(5);
    const SyncChildRun afterNodes = runSyncChild(server, "node:3", "node 3", logs / "child-node.log");
    ASSERT_TRUE(afterNodes.killed) << afterNodes.exitCode;
    nodes.releaseHeld(false);
    nodes.setReachable(true);

    nodes.deleteNode(1);
    nodes.deleteNode(2);
    nodes.putNode(file(11, "Crash 11"));
    const SyncChildRun inDelete = runSyncChild(server, "delete", "delete", logs / "child-delete.log");
    ASSERT_TRUE(inDelete.killed);

    const SyncChildRun last = runSyncChild(server, "none", "", logs / "child-last.log");
    ASSERT_EQ(last.exitCode, 0) << VelmorTest::readFile(logs / "child-last.log");
    ASSERT_FALSE(last.lines.empty());
    EXPECT_EQ(last.lines.back(), "done");
    std::set<std::int64_t> indexedIds;
    for (const std::string& line : last.lines) {
        if (line.rfind("indexed ", 0) == 0) {
            indexedIds.insert(std::stoll(line.substr(8)));
        }
    }
    std::set<std::int64_t> serverIds;
    for (const auto& [id, node] : nodes.tree()) {
        serverIds.insert(id);
    }
    EXPECT_EQ(indexedIds, serverIds);
    EXPECT_TRUE(latestChangesAcknowledged());
}

namespace {

std::vector<std::int64_t> indexedIn(const SyncChildRun& run)
{
    std::vector<std::int64_t> ids;
    for (const std::string& line : run.lines) {
        if (line.rfind("indexed ", 0) == 0) {
            ids.push_back(std::stoll(line.substr(8)));
        }
    }
    return ids;
}

} // namespace

// A child killed inside a batch (its nodes written into the index, not yet
// committed, its downloads being recorded): a restart that cannot reach
// the server replays the batch's file, so every node the killed run had
// applied is in the index; a last run with the server ends with exactly
// the server's nodes, one document each, and every change acknowledged.
TEST_F(SyncRunLoopbackTest, ARunKilledInsideABatchLosesNothingAndEndsWithTheServersNodes)
{
    for (std::int64_t id = 1; id <= 20; ++id) {
        nodes.putNode(file(id, "Batched " + std::to_string(id)));
    }
    const fs::path logs = scratch.path();
    const SyncChildRun killed = runSyncChild(server, "node:12", "node 12", logs / "child-batch.log");
    ASSERT_TRUE(killed.killed) << killed.exitCode;
    ASSERT_FALSE(latestChangesAcknowledged());

    nodes.setReachable(false);
    const SyncChildRun offline = runSyncChild(server, "none", "", logs / "child-offline.log");
    ASSERT_EQ(offline.exitCode, 0) << VelmorTest::readFile(logs / "child-offline.log");
    EXPECT_GE(indexedIn(offline).size(), 12u);
    nodes.setReachable(true);

    const SyncChildRun last = runSyncChild(server, "none", "", logs / "child-after-batch.log");
    ASSERT_EQ(last.exitCode, 0) << VelmorTest::readFile(logs / "child-after-batch.log");
    ASSERT_FALSE(last.lines.empty());
    EXPECT_EQ(last.lines.back(), "done");
    std::vector<std::int64_t> serverIds;
    for (const auto& [id, node] : nodes.tree()) {
        serverIds.push_back(id);
    }
    EXPECT_EQ(indexedIn(last), serverIds);
    EXPECT_NE(std::find(last.lines.begin(), last.lines.end(), "documents " + std::to_string(serverIds.size())),
              last.lines.end());
    EXPECT_TRUE(latestChangesAcknowledged());
}

TEST_F(SyncRunLoopbackTest, AStartThatThrowsStillEndsTheRunWithAnError)
{
    ASSERT_NO_FATAL_FAILURE(open());
    nodes.putNode(file(1, "Unreached"));
    // The run's folder cannot be made below a plain file.
    const fs::path blocker = store->getBasePath() / "blocker";
    { std::ofstream plain(blocker.string()); }
    const auto run = boost::make_shared<SyncIndexFresh>(blocker / "run", controller, store);
    ASSERT_NO_FATAL_FAILURE(finish(run));
    EXPECT_TRUE(controller->lastFailed);
    EXPECT_EQ(run->pendingOperations(), 0);
    EXPECT_TRUE(nodes.pageRequests().empty());
}

TEST_F(SyncRunLoopbackTest, ARunWhoseControllerIsGoneStartsNothing)
{
    ASSERT_NO_FATAL_FAILURE(open());
    auto gone = boost::make_shared<RunController>();
    const fs::path folder = newRunFolder();
    fs::create_directories(folder);
    { std::ofstream marker((folder / "waiting_for_lists").string()); }
    const auto run = boost::make_shared<SyncIndexStale>(folder, gone, store);
    gone.reset();
    run->startSync();
    drainNamedQueues();
    EXPECT_EQ(run->pendingOperations(), 0);
    EXPECT_FALSE(run->getItemStage());
    EXPECT_TRUE(fs::exists(folder / "waiting_for_lists"));
    // Nothing pending: returns without waiting.
    run->waitUntilDone();
}
