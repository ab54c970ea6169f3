// The download queue end to end: a real session logged in to the loopback
// device-API server, its data store with the real node data factory and
// download queue, documents fetched over the platform's transport into the
// encrypted store.

#include "Keldar/Data/DownloadQueueImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Interface/ItemProgressStage.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/FileDownloadModel.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

// The bytes follow from the ID, the size and the salt alone, so a test can build the expected
// content again instead of keeping it. With ID 301 the first byte is (0 + 301 + 97) % 253 = 145
// for salt 'a' and 146 for 'b': two versions of a document differ at every position they share,
// and a mix of old and new would show.
std::string downloadTestDocument(std::int64_t id, std::size_t size, char salt = 'a')
{
    std::string bytes;
    bytes.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes += static_cast<char>((i * 7 + static_cast<std::size_t>(id) + static_cast<unsigned char>(salt)) % 253);
    }
    return bytes;
}

// Reads the file as it lies on disk, still encrypted. A missing file gives an empty string and no
// error, so a test that compares two results has to make sure first that there was something to
// read.
std::string rawBytes(const fs::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opens the file with the BinaryData key type, the one for document contents. The queue's records
// use NodeState and can't be read through here.
std::string decryptedBytes(const fs::path& path)
{
    const InputStreamPtr stream = LocalStorage().openRead(path, Zyr::Crypto::KeyType::BinaryData);
    return std::string((std::istreambuf_iterator<char>(stream->get())), std::istreambuf_iterator<char>());
}

// Counts regular files at any depth, so for the queue's folder both the records and the staged
// files in "Incoming" count. Folders don't: an empty "Incoming" left behind still gives 0. The
// check for a missing folder is needed because the iterator's constructor throws on one.
std::size_t filesBelow(const fs::path& folder)
{
    std::size_t count = 0;
    if (fs::exists(folder)) {
        for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
            count += fs::is_regular_file(it->path()) ? 1 : 0;
        }
    }
    return count;
}

// The type has to be set: the queue takes file nodes and ignores a folder, as the test of the
// forced mark below checks.
boost::shared_ptr<const Node> fileNode(std::int64_t id, const std::string& title)
{
    const auto node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), title);
    node->setNodeType(Node::NODE_TYPE_FILE);
    return node;
}

// Counts the NodeDataDownloadStopped events per node value.
class StoppedEvents {
public:
    // The handler captures this and may run while the test's thread reads a count, so both sides
    // take the mutex. Create the object before queueing the downloads, as events sent earlier are
    // not seen.
    StoppedEvents()
    {
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr& event) {
                const auto stopped = boost::dynamic_pointer_cast<NodeEvents::NodeDataDownloadStopped>(event);
                // An event without a node ID can't be put down to a document and is skipped.
                if (stopped && stopped->getID()) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    ++counts_[stopped->getID()->getValue()];
                }
            },
            handlers_.nextHandlerId(), typeid(NodeEvents::NodeDataDownloadStopped));
    }
    // The handler uses mutex_ and counts_ through this, so the subscription has to end here,
    // before the members are destroyed.
    ~StoppedEvents() { unsubscribeAndSettle(handlers_); }
    int count(std::int64_t id) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Looks the ID up with find, since operator[] would not compile on the const map; a node
        // with no event yet counts as 0.
        const auto found = counts_.find(id);
        return found == counts_.end() ? 0 : found->second;
    }

private:
    HasEventHandlers handlers_;
    mutable std::mutex mutex_;
    std::map<std::int64_t, int> counts_;
};

// Most tests take the same path: start(), addDocument() for the server's side, drainNamedQueues(),
// a reading of the "noBinaryDataLeft" count, queueTogether(), then drained() with that reading. A
// test that has to look at running downloads closes the gate of the file model before it queues
// and opens it after its checks, so answers are held meanwhile.
class DownloadQueueLoopbackTest : public LoggedInLoopbackTest {
protected:
    // The gate is opened first, because a test that stops at a failed assertion may leave answers
    // held; the store and then the session are closed after that.
    ~DownloadQueueLoopbackTest() override
    {
        files.openGate();
        closeStore();
        stopSession();
    }

    DataStoreImpl::Makers makers()
    {
        DataStoreImpl::Makers made = DataStoreImpl::defaultMakers();
        // The lambda gets a shared pointer of its own and not this, so the makers don't depend on
        // the fixture's lifetime. Stores made with them report to the same recorder, and its
        // counts run on when a test closes the store and opens it again.
        const boost::shared_ptr<SyncControllerRecorder> recorder = controller;
        made.syncController = [recorder](const DataStorePtr&) { return recorder; };
        made.nodeIndex = [](const DataStorePtr&) { return boost::make_shared<FakeNodeIndex>(); };
        return made;
    }

    // A failed ASSERT returns from this function only, not from the test that called it. Callers
    // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, which ends the test as well.
    void start() { ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers())); }

    // Asks the store at every call, so after closeStore() and openStore() a test gets the new
    // store's queue. It needs an open store, and so does dataPath().
    boost::shared_ptr<DownloadQueue> queue() const { return store->getDownloadQueue(); }
    fs::path dataPath(std::int64_t id) const
    {
        return store->getNodeDataFactory()->getDownloadedFilePath(*NodeID::makeChannelNodeID(id));
    }
    // Works from the folder's path and not from the store, so tests can use it between
    // closeStore() and openStore() to put records in place by hand.
    fs::path queueFolder() const { return DownloadQueueImpl::folderFor(storeFolder); }

    // Queues the nodes from one task on the main worker queue, so no tick
    // runs between them.
    void queueTogether(const std::vector<std::tuple<std::int64_t, RequestPriority, bool>>& downloads)
    {
        const boost::shared_ptr<DownloadQueue> downloads_ = queue();
        std::atomic<bool> done{false};
        // The task looks titles up in a copy. An ID without a title gets an empty one there, and
        // the fixture's own map stays as it is.
        std::map<std::int64_t, std::string> named = titles;
        // Why one task matters: the priority test names 101 first, at VeryLow. If a tick could run
        // after that call, 101 might take a running place before the queue had heard of the four
        // High ones.
        WorkQueue::sharedInstance().performOnMainWorkerThread([&, downloads_] {
            for (const auto& [id, priority, force] : downloads) {
                downloads_->queueDownloadFor(NodeID::makeChannelNodeID(id), priority, fileNode(id, named[id]), force);
            }
            // Set last, so once the wait below ends, every queueDownloadFor call has returned and
            // its effect on the records can be checked at once.
            done = true;
        });
        ASSERT_TRUE(pumpMainLoopUntil([&] { return done.load(); }));
    }

    // Waits until the queue told the controller that nothing is left, after
    // `before` such calls.
    bool drained(std::size_t before)
    {
        // The caller must read `before` ahead of queueing. Read later, it could already include
        // the call waited for, and the wait would run out after 30 seconds. The named queues are
        // drained afterwards so that work still under way behind that call is finished when the
        // test looks at files and events.
        return pumpMainLoopUntil([&] { return controller->count("noBinaryDataLeft") > before; }, 30s)
               && drainNamedQueues();
    }

    // Sets both sides of a document: the title that queueTogether() hands to the queue and the
    // bytes the server answers with. To change the content under the same title, tests call
    // files.setDocument() alone.
    void addDocument(std::int64_t id, const std::string& title, std::string bytes)
    {
        titles[id] = title;
        files.setDocument(id, std::move(bytes));
    }

    // Built from server and model of the base class, which exist by then because base classes are
    // constructed before members.
    FileDownloadModel files{server, model};
    boost::shared_ptr<SyncControllerRecorder> controller = boost::make_shared<SyncControllerRecorder>();
    // The title last given per ID. A test may change an entry between two queueTogether() calls to
    // make the queue see a renamed document.
    std::map<std::int64_t, std::string> titles;
};

} // namespace

TEST_F(DownloadQueueLoopbackTest, DownloadsByPriorityIntoTheEncryptedStore)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(queue());
    ASSERT_TRUE(boost::dynamic_pointer_cast<DownloadQueueImpl>(queue()));
    // Four of high priority fill the running places; the low one waits.
    const std::map<std::int64_t, std::string> bytes{{101, downloadTestDocument(101, 3000)},
                                                    {102, downloadTestDocument(102, 40000)},
                                                    {103, downloadTestDocument(103, 5000)},
                                                    {104, downloadTestDocument(104, 6000)},
                                                    {105, downloadTestDocument(105, 7000)}};
    addDocument(101, "Low priority.txt", bytes.at(101));
    addDocument(102, "First four.pdf", bytes.at(102));
    addDocument(103, "Second four.docx", bytes.at(103));
    addDocument(104, "Third four.xlsx", bytes.at(104));
    addDocument(105, "Fourth four.txt", bytes.at(105));
    // Subscribed before anything is queued, so that the count of exactly one per document at the
    // end covers the whole run.
    StoppedEvents stopped;
    // Work started by opening the store is finished first. Otherwise a "noBinaryDataLeft" call
    // from it could come after `before` was read and be taken for the end of the downloads.
    ASSERT_TRUE(drainNamedQueues());
    const std::size_t before = controller->count("noBinaryDataLeft");

    // Closed before queueing; with the gate open a short document could be finished before the
    // checks on the running state are reached.
    files.closeGate();
    files.setPace(4096, 5ms);
    ASSERT_NO_FATAL_FAILURE(queueTogether({{101, RequestPriority::VeryLow, false},
                                           {102, RequestPriority::High, false},
                                           {103, RequestPriority::High, false},
                                           {104, RequestPriority::High, false},
                                           {105, RequestPriority::High, false}}));
    ASSERT_TRUE(files.waitForHeldAnswer());
    // Four downloads run, yet the queue names one of them as the current one: 102, the first
    // queued of the highest priority.
    const DownloadQueueItemPtr current = queue()->getCurrentlyRequestedItem();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->getFilename(), "First four.pdf");
    EXPECT_EQ(current->getNodeID()->getValue(), 102);
    EXPECT_EQ(queue()->getCurrentlyRequestedNodeID()->getValue(), 102);
    // The stage is kept beyond the download. After the queue has drained it still tells the byte
    // counts of 102, which are checked at the end.
    const boost::shared_ptr<ItemProgressStage> stage = queue()->getCurrentRequestProgress();
    ASSERT_TRUE(stage);
    EXPECT_EQ(queue()->getRequestProgressFor(NodeID::makeChannelNodeID(102)), stage);
    for (std::int64_t id : {103, 104, 105}) {
        EXPECT_TRUE(queue()->getRequestProgressFor(NodeID::makeChannelNodeID(id))) << id;
    }
    // No progress object is the sign that 101 is still waiting, although isQueued() answers true
    // for it as for the running four.
    EXPECT_FALSE(queue()->getRequestProgressFor(NodeID::makeChannelNodeID(101)));
    EXPECT_EQ(queue()->getProgress()->getName(), "Downloading documents");
    // The total covers waiting and running items alike: one VeryLow and four High make 5.
    EXPECT_EQ(queue()->getProgress()->getTotalItems(), 5);
    for (std::int64_t id : {101, 102, 103, 104, 105}) {
        EXPECT_TRUE(queue()->isQueued(NodeID::makeChannelNodeID(id)));
    }
    files.openGate();

    ASSERT_TRUE(drained(before));
    // The four run side by side, so the server sees them in any order; the
    // low one only once a place is free, so after at least one of them was
    // answered. A high one whose connection was still being made may come
    // to the gate after the low one: that the low one waited while the four
    // ran is checked above.
    std::vector<std::int64_t> order = files.requestOrder();
    ASSERT_EQ(order.size(), 5u);
    EXPECT_NE(order.front(), 101);
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<std::int64_t>{101, 102, 103, 104, 105}));
    // This stage counts bytes, 40000 being the size of 102, while the queue's own progress below
    // counts documents.
    EXPECT_EQ(stage->getTotalItems(), 40000);
    EXPECT_EQ(stage->getDoneItems(), 40000);
    EXPECT_EQ(queue()->getProgress()->getDoneItems(), 5);
    EXPECT_FLOAT_EQ(queue()->getProgress()->getStageProgress(), 1.0f);
    for (const auto& [id, content] : bytes) {
        SCOPED_TRACE(id);
        EXPECT_EQ(decryptedBytes(dataPath(id)), content);
        // The file on disk must differ from the served bytes, which shows that it was not stored
        // as plain text.
        EXPECT_NE(rawBytes(dataPath(id)), content);
        EXPECT_EQ(stopped.count(id), 1);
        EXPECT_FALSE(queue()->isQueued(NodeID::makeChannelNodeID(id)));
        // The etag of a stored document is the SHA-1 of its plain content. The queue sends the
        // same value as the condition when it asks for the document again.
        EXPECT_EQ(store->getNodeDataFactory()->calculateEtag(NodeID::makeChannelNodeID(id)),
                  FileDownloadModel::sha1Hex(content));
    }
    EXPECT_FALSE(queue()->getCurrentlyRequestedItem());
    // Neither a record nor a staged file may outlive a finished download.
    EXPECT_EQ(filesBelow(queueFolder()), 0u);
}

// A stage's worth of documents: four run at once, never more, the higher
// priority first, each fetched once and counted once.
TEST_F(DownloadQueueLoopbackTest, TwoHundredDocumentsRunFourAtATimeHighestPriorityFirst)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // The IDs run from 1001 to 1200, and the high ones are 1181 to 1200. They are queued last, so
    // plain queueing order would fail the check on the first requests.
    constexpr std::int64_t kFirst = 1001;
    constexpr std::int64_t kCount = 200;
    constexpr std::int64_t kHigh = 20; // the last ids, queued at high priority
    std::map<std::int64_t, std::string> bytes;
    std::vector<std::tuple<std::int64_t, RequestPriority, bool>> downloads;
    for (std::int64_t id = kFirst; id < kFirst + kCount; ++id) {
        // The sizes go from 1000 to 7000 bytes: 1001 % 7 is 0 and gives 1000, 1007 % 7 is 6 and
        // gives 7000. Downloads started together thus end at different times.
        bytes[id] = downloadTestDocument(id, 1000 + static_cast<std::size_t>(id % 7) * 1000);
        addDocument(id, "Document " + std::to_string(id) + ".txt", bytes[id]);
        downloads.emplace_back(id, id >= kFirst + kCount - kHigh ? RequestPriority::High : RequestPriority::Normal,
                               false);
    }
    StoppedEvents stopped;
    ASSERT_TRUE(drainNamedQueues());
    const std::size_t before = controller->count("noBinaryDataLeft");
    // Paced bodies overlap at the server when the client runs them side by
    // side.
    files.setPace(512, 2ms);
    ASSERT_NO_FATAL_FAILURE(queueTogether(downloads));
    ASSERT_TRUE(drained(before));

    // An exact 4 checks both ways: more would break the limit, fewer would mean that the running
    // places were not filled.
    EXPECT_EQ(server.mostRepliesAtOnce(), 4);
    const std::vector<std::int64_t> order = files.requestOrder();
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kCount));
    // A normal one starts only once all high ones started and so at least
    // all but three of them were answered.
    for (std::size_t i = 0; i < kHigh - 3; ++i) {
        // When a normal one gets a place, at most three of the 20 high ones can still be on their
        // way. So the first 17 requests, i = 0 to 16, must have IDs from 1181 up; after those the
        // order is left open.
        EXPECT_GE(order[i], kFirst + kCount - kHigh) << "request " << i;
    }
    EXPECT_EQ(queue()->getProgress()->getTotalItems(), kCount);
    EXPECT_EQ(queue()->getProgress()->getDoneItems(), kCount);
    EXPECT_FLOAT_EQ(queue()->getProgress()->getStageProgress(), 1.0f);
    for (const auto& [id, content] : bytes) {
        SCOPED_TRACE(id);
        // One single 200 means that the document was neither asked for twice nor tried again.
        EXPECT_EQ(files.answers(id), std::vector<int>{200});
        EXPECT_EQ(decryptedBytes(dataPath(id)), content);
        EXPECT_EQ(stopped.count(id), 1);
    }
    EXPECT_FALSE(queue()->getCurrentlyRequestedItem());
    EXPECT_EQ(filesBelow(queueFolder()), 0u);
}

// The list of answers for 201 is never cleared, so the steps check the whole history: it grows
// from {200} to {200, 304, 200, 503, 200} and ends with one more 304.
TEST_F(DownloadQueueLoopbackTest, AnUnchangedNodeIsAskedConditionallyAndAForcedOneWhole)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string content = downloadTestDocument(201, 2500);
    addDocument(201, "Unchanged.txt", content);
    titles[202] = "Folder";
    ASSERT_TRUE(drainNamedQueues());
    std::size_t before = controller->count("noBinaryDataLeft");
    ASSERT_NO_FATAL_FAILURE(queueTogether({{201, RequestPriority::Normal, false}}));
    ASSERT_TRUE(drained(before));
    // Both the encrypted bytes and the time of writing are kept. A 304 must leave the file
    // untouched, and the time would also give away a rewrite with equal content.
    const std::string stored = rawBytes(dataPath(201));
    const auto written = fs::last_write_time(dataPath(201));

    before = controller->count("noBinaryDataLeft");
    ASSERT_NO_FATAL_FAILURE(queueTogether({{201, RequestPriority::Normal, false}}));
    ASSERT_TRUE(drained(before));
    EXPECT_EQ(files.answers(201), (std::vector<int>{200, 304}));
    // The first request had no stored copy and so carried no condition. The second one sent the
    // SHA-1 of the stored content, which still matched at the server.
    EXPECT_EQ(files.ifNoneMatch(201), (std::vector<std::string>{"", FileDownloadModel::sha1Hex(content)}));
    EXPECT_EQ(rawBytes(dataPath(201)), stored);
    EXPECT_EQ(fs::last_write_time(dataPath(201)), written);
    EXPECT_EQ(filesBelow(queueFolder()), 0u);

    // Forced: the whole file again, and the forced mark is used up.
    before = controller->count("noBinaryDataLeft");
    ASSERT_NO_FATAL_FAILURE(queueTogether({{201, RequestPriority::Normal, true}}));
    ASSERT_TRUE(drained(before));
    EXPECT_EQ(files.answers(201), (std::vector<int>{200, 304, 200}));
    EXPECT_EQ(files.ifNoneMatch(201).back(), "");
    // The mark was taken by the download itself. If it were still there, the next plain request
    // would fetch the whole file for nothing.
    EXPECT_FALSE(queue()->findInForcedDownloadListAndRemove(NodeID::makeChannelNodeID(201)));
    EXPECT_EQ(decryptedBytes(dataPath(201)), content);

    // A forced download that has to be tried again still asks for the whole
    // file.
    files.scriptStatuses(201, {503});
    before = controller->count("noBinaryDataLeft");
    ASSERT_NO_FATAL_FAILURE(queueTogether({{201, RequestPriority::Normal, true}}));
    ASSERT_TRUE(drained(before));
    EXPECT_EQ(files.answers(201), (std::vector<int>{200, 304, 200, 503, 200}));
    const std::vector<std::string> conditions = files.ifNoneMatch(201);
    // The last two requests are the failed attempt and its retry. An empty condition on both shows
    // that the forced mark isn't lost with the failure.
    EXPECT_EQ(std::vector<std::string>(conditions.end() - 2, conditions.end()), (std::vector<std::string>{"", ""}));

    // The forced mark answers once, then not again; a folder is ignored.
    std::vector<bool> answers;
    const boost::shared_ptr<DownloadQueue> downloads = queue();
    std::atomic<bool> done{false};
    // The calls share one task, so no tick can use up the forced mark between queueing and asking
    // for it.
    WorkQueue::sharedInstance().performOnMainWorkerThread([&] {
        const NodeIDPtr id = NodeID::makeChannelNodeID(201);
        downloads->queueDownloadFor(id, RequestPriority::Normal, fileNode(201, "Unchanged.txt"), true);
        // This call takes the mark away, so the download that follows is an ordinary one: it asks
        // conditionally and gets the 304 checked below.
        answers.push_back(downloads->findInForcedDownloadListAndRemove(id));
        answers.push_back(downloads->findInForcedDownloadListAndRemove(id));
        const auto folder = boost::make_shared<Node>(*NodeID::makeChannelNodeID(202), "Folder");
        folder->setNodeType(Node::NODE_TYPE_FOLDER);
        downloads->queueDownloadFor(NodeID::makeChannelNodeID(202), RequestPriority::Highest, folder, false);
        answers.push_back(downloads->isQueued(NodeID::makeChannelNodeID(202)));
        done = true;
    });
    ASSERT_TRUE(pumpMainLoopUntil([&] { return done.load(); }));
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(fs::exists(queueFolder() / NodeID::makeChannelNodeID(202)->fileName()));
    // Waits for the sixth answer instead of using drained(), because no count was read before this
    // download was queued.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return files.answers(201).size() == 6; }, 30s));
    EXPECT_EQ(files.answers(201).back(), 304);
    EXPECT_TRUE(files.answers(202).empty());
}

// Both cases go the same way: store a first version, change the document at the server, let three
// attempts fail, check that the old copy is untouched, then forget the failure and let the second
// version arrive.
TEST_F(DownloadQueueLoopbackTest, AFailedDownloadLeavesThePreviousCopyAndIsGivenUpAfterThreeAttempts)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const struct {
        const char* name;
        std::vector<std::pair<int, bool>> attempts; // status, or a fault (cut-off when true, else mismatch)
        std::vector<int> answers;
    } cases[] = {
        {"cut off, corrupt, unavailable", {{-1, true}, {-1, false}, {503, false}}, {-1, -1, 503}},
        {"unavailable three times", {{503, false}, {503, false}, {503, false}}, {503, 503, 503}},
    };
    std::int64_t id = 300;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new ID per case, 301 and 302, so the list of answers starts empty and holds nothing of
        // the case before.
        ++id;
        const std::string first = downloadTestDocument(id, 20000, 'a');
        const std::string second = downloadTestDocument(id, 24000, 'b');
        addDocument(id, "Report.pdf", first);
        ASSERT_TRUE(drainNamedQueues());
        std::size_t before = controller->count("noBinaryDataLeft");
        ASSERT_NO_FATAL_FAILURE(queueTogether({{id, RequestPriority::Normal, false}}));
        ASSERT_TRUE(drained(before));
        const std::string stored = rawBytes(dataPath(id));
        const fs::path info = dataPath(id).parent_path() / "Info" / dataPath(id).filename();
        const std::string storedInfo = rawBytes(info);
        // rawBytes() gives an empty string for a missing file. Without this check the comparison
        // after the failures would also pass if there were no info file at all.
        ASSERT_FALSE(storedInfo.empty());

        // The content has to change, or the conditional request would find the stored copy still
        // current and there would be nothing to replace.
        files.setDocument(id, second);
        // One fault or status is used up per request, in the order given here. The faults show up
        // as -1 in the list of answers.
        for (const auto& [status, cutOff] : test.attempts) {
            if (status < 0) {
                files.scriptFault(id, cutOff ? FileDownloadModel::Fault::CutOffBody
                                             : FileDownloadModel::Fault::MismatchedBody);
            } else {
                files.scriptStatuses(id, {status});
            }
        }
        before = controller->count("noBinaryDataLeft");
        ASSERT_NO_FATAL_FAILURE(queueTogether({{id, RequestPriority::Normal, false}}));
        // The queue also reports that nothing is left when the remaining item has been given up,
        // so this wait ends although the node is still queued.
        ASSERT_TRUE(drained(before));
        std::vector<int> expected{200};
        expected.insert(expected.end(), test.answers.begin(), test.answers.end());
        // For the first case the list is {200, -1, -1, 503}: the first download and exactly three
        // attempts, with no fourth.
        EXPECT_EQ(files.answers(id), expected);
        EXPECT_EQ(rawBytes(dataPath(id)), stored);
        EXPECT_EQ(rawBytes(info), storedInfo);
        EXPECT_EQ(queue()->getFailureCount(), 1u);
        EXPECT_TRUE(queue()->isNodeDataFailedToDownload(NodeID::makeChannelNodeID(id)));
        // Given up doesn't mean forgotten: the node stays in the queue, which is what lets it go
        // on after forgetFailures(). The staged rest of the failed attempts is gone, though.
        EXPECT_TRUE(queue()->isQueued(NodeID::makeChannelNodeID(id)));
        EXPECT_EQ(filesBelow(queueFolder() / "Incoming"), 0u);

        before = controller->count("noBinaryDataLeft");
        // Takes the failed mark off the node. The tick after it makes the queue look at its items
        // again, and as the scripted failures are used up, the server now answers with the second
        // version.
        queue()->forgetFailures();
        EXPECT_FALSE(queue()->isNodeDataFailedToDownload(NodeID::makeChannelNodeID(id)));
        queue()->scheduleTick();
        ASSERT_TRUE(drained(before));
        EXPECT_EQ(decryptedBytes(dataPath(id)), second);
        EXPECT_EQ(queue()->getFailureCount(), 0u);
        EXPECT_EQ(filesBelow(queueFolder()), 0u);
    }
}

// One document already has a stored copy and two are new, so the test covers both sides of a
// failure: an old file must not change, and no file may appear where there was none.
TEST_F(DownloadQueueLoopbackTest, AnUnreachableServerFailsTheDownloadsAndTouchesNoData)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string kept = downloadTestDocument(401, 9000, 'a');
    addDocument(401, "Kept.txt", kept);
    ASSERT_TRUE(drainNamedQueues());
    std::size_t before = controller->count("noBinaryDataLeft");
    ASSERT_NO_FATAL_FAILURE(queueTogether({{401, RequestPriority::Normal, false}}));
    ASSERT_TRUE(drained(before));
    const std::string stored = rawBytes(dataPath(401));

    const std::string changed = downloadTestDocument(401, 9500, 'z');
    files.setDocument(401, changed);
    addDocument(402, "New one.txt", downloadTestDocument(402, 7000));
    addDocument(403, "New two.txt", downloadTestDocument(403, 8000));
    server.stopListening();
    const std::size_t failedBefore = controller->count("binaryDataFailed");
    ASSERT_NO_FATAL_FAILURE(queueTogether({{401, RequestPriority::Normal, false},
                                           {402, RequestPriority::Normal, false},
                                           {403, RequestPriority::Normal, false}}));
    // Waits for the failure call and not with drained(): the three documents stay queued, so the
    // queue has no reason to say that nothing is left.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->count("binaryDataFailed") > failedBefore; }, 30s));
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(rawBytes(dataPath(401)), stored);
    EXPECT_FALSE(fs::exists(dataPath(402)));
    EXPECT_FALSE(fs::exists(dataPath(403)));
    for (std::int64_t id : {401, 402, 403}) {
        EXPECT_TRUE(queue()->isQueued(NodeID::makeChannelNodeID(id)));
    }

    server.resumeListening();
    // The session finds the server again on its next probe.
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            // The scheduler is a manual one, so time stands still for the session unless the test
            // moves it. Every round of the wait moves it on by five seconds until a probe has
            // found the server.
            scheduler.advance(std::chrono::seconds(5));
            return session->isOnline();
        },
        30s));
    before = controller->count("noBinaryDataLeft");
    queue()->scheduleTick();
    ASSERT_TRUE(drained(before));
    EXPECT_EQ(decryptedBytes(dataPath(401)), changed);
    EXPECT_EQ(decryptedBytes(dataPath(402)), downloadTestDocument(402, 7000));
    EXPECT_EQ(decryptedBytes(dataPath(403)), downloadTestDocument(403, 8000));
    EXPECT_EQ(filesBelow(queueFolder()), 0u);
}

// More attempts that reach no server than a node may fail, the session
// online all the while (the server answers its pings but drops the
// document's connections): none counts, the queue waits after each until
// told to go on, and the document arrives once the server answers it.
TEST_F(DownloadQueueLoopbackTest, AttemptsThatReachNoServerNeverGiveTheDocumentUp)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::int64_t id = 451;
    const std::string bytes = downloadTestDocument(id, 12000, 'q');
    addDocument(id, "Outage.pdf", bytes);
    ASSERT_TRUE(drainNamedQueues());
    // Two drops waiting before each attempt: the transport sends a request
    // whose reused connection dropped once more on a new one.
    std::size_t scripted = 0;
    const auto keepDropping = [&] {
        // Keeps two drops in hand beyond those already used. At the first attempt there are 0
        // answers, so two are scripted. If that attempt used one, the count is 1 and a third is
        // added; if it used both, two more are added.
        for (; scripted < files.answers(id).size() + 2; ++scripted) {
            files.scriptStatuses(id, {0});
        }
    };

    const NodeIDPtr node = NodeID::makeChannelNodeID(id);
    // Two more than the number of failures that make the queue give a document up, so an attempt
    // wrongly counted would show within the loop.
    constexpr int attempts = DownloadQueueImpl::MaxAttempts + 2;
    std::size_t failed = controller->count("binaryDataFailed");
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        SCOPED_TRACE(attempt);
        keepDropping();
        const std::size_t asked = files.answers(id).size();
        if (attempt == 1) {
            ASSERT_NO_FATAL_FAILURE(queueTogether({{id, RequestPriority::Normal, false}}));
        } else {
            queue()->scheduleTick();
        }
        ASSERT_TRUE(pumpMainLoopUntil([&] { return controller->count("binaryDataFailed") > failed; }, 30s));
        ASSERT_TRUE(drainNamedQueues());
        failed = controller->count("binaryDataFailed");
        // A drop is listed as an answer too, so the count grows by one or two per attempt,
        // depending on whether the request was sent again on a new connection.
        const std::size_t answered = files.answers(id).size();
        EXPECT_GT(answered, asked);
        EXPECT_FALSE(queue()->isNodeDataFailedToDownload(node));
        EXPECT_TRUE(queue()->isQueued(node));
        EXPECT_EQ(queue()->getFailureCount(), 0u);
        // The session has to be online for the check that follows. If it were offline, the quiet
        // queue would prove nothing about waiting for a tick.
        ASSERT_TRUE(pumpMainLoopUntil([&] { return session->isOnline(); }, 30s));
        // The queue waits: it does not try again by itself.
        ASSERT_TRUE(drainNamedQueues());
        EXPECT_EQ(files.answers(id).size(), answered);
        EXPECT_EQ(controller->count("binaryDataFailed"), failed);
    }

    // The server answers again once the drops left over are used up (at
    // most one, which may fail one more attempt).
    const std::size_t before = controller->count("noBinaryDataLeft");
    for (int tries = 0; tries < 3 && controller->count("noBinaryDataLeft") == before; ++tries) {
        queue()->scheduleTick();
        ASSERT_TRUE(pumpMainLoopUntil(
            [&] {
                // Either outcome ends the wait: the document arrived, or a leftover drop failed
                // this attempt as well and the loop tries again.
                return controller->count("noBinaryDataLeft") > before || controller->count("binaryDataFailed") > failed;
            },
            30s));
        ASSERT_TRUE(drainNamedQueues());
        // Read again after each round; with the old number the wait of the next round would be
        // over before its attempt had ended.
        failed = controller->count("binaryDataFailed");
    }
    // The loop also ends after three rounds without success, so arrival has to be checked
    // separately.
    ASSERT_GT(controller->count("noBinaryDataLeft"), before);
    EXPECT_EQ(files.answers(id).back(), 200);
    // Every scripted drop was used, and one 200 came after them. If all five attempts used two
    // drops, ten were scripted and the list has eleven entries.
    EXPECT_EQ(files.answers(id).size(), scripted + 1);
    EXPECT_EQ(decryptedBytes(dataPath(id)), bytes);
    EXPECT_EQ(queue()->getFailureCount(), 0u);
    EXPECT_FALSE(queue()->isQueued(node));
    EXPECT_EQ(filesBelow(queueFolder()), 0u);
}

TEST_F(DownloadQueueLoopbackTest, RestartDequeueAndResetEmptyWhatTheyShould)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(drainNamedQueues());
    std::size_t before = controller->count("noBinaryDataLeft");
    // With nothing queued, the restart must still lead to the report that nothing is left.
    queue()->restartDownloads();
    ASSERT_TRUE(drained(before));

    addDocument(501, "Waiting.txt", downloadTestDocument(501, 3000));
    addDocument(502, "Running.txt", downloadTestDocument(502, 30000));
    // Three more running beside it, so the low one waits.
    for (std::int64_t id : {503, 504, 505}) {
        addDocument(id, "Running too.txt", downloadTestDocument(id, 4000));
    }
    files.closeGate();
    ASSERT_NO_FATAL_FAILURE(queueTogether({{501, RequestPriority::Low, false},
                                           {502, RequestPriority::High, false},
                                           {503, RequestPriority::Normal, false},
                                           {504, RequestPriority::Normal, false},
                                           {505, RequestPriority::Normal, false}}));
    ASSERT_TRUE(files.waitForHeldAnswer());
    // 502 is the current one although 501 was queued before it: High goes before Low.
    ASSERT_EQ(queue()->getCurrentlyRequestedNodeID()->getValue(), 502);
    EXPECT_FALSE(queue()->getRequestProgressFor(NodeID::makeChannelNodeID(501)));
    EXPECT_TRUE(fs::exists(queueFolder() / NodeID::makeChannelNodeID(501)->fileName()));

    // The entry and its record must both be gone when the call returns; the checks below don't
    // wait. The running 502 is not touched.
    queue()->dequeueDownloadFor(NodeID::makeChannelNodeID(501));
    EXPECT_FALSE(queue()->isQueued(NodeID::makeChannelNodeID(501)));
    EXPECT_FALSE(fs::exists(queueFolder() / NodeID::makeChannelNodeID(501)->fileName()));
    EXPECT_TRUE(queue()->isQueued(NodeID::makeChannelNodeID(502)));

    // Unlike dequeueDownloadFor() above, this drops everything, the four running downloads with
    // their progress included. Their answers are still held at the gate, so the folder is checked
    // once now and once more after they were let go.
    queue()->resetDownloadQueue();
    EXPECT_FALSE(queue()->getCurrentlyRequestedNodeID());
    for (std::int64_t id : {502, 503, 504, 505}) {
        EXPECT_FALSE(queue()->isQueued(NodeID::makeChannelNodeID(id))) << id;
        EXPECT_FALSE(queue()->getRequestProgressFor(NodeID::makeChannelNodeID(id))) << id;
    }
    EXPECT_EQ(filesBelow(queueFolder()), 0u);
    files.openGate();
    // The answer that still arrives is dropped.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return files.answers(502).size() == 1; }, 30s));
    ASSERT_TRUE(drainNamedQueues());
    // Polled and not checked once, so a file that a late answer brings for a moment doesn't fail
    // the test as long as it goes away again.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return filesBelow(queueFolder()) == 0; }, 30s));
    for (std::int64_t id : {501, 502, 503, 504, 505}) {
        EXPECT_FALSE(fs::exists(dataPath(id))) << id;
    }
    EXPECT_TRUE(files.answers(501).empty());
}

// The regular files directly in the folder (the records, not the staged
// downloads), by name.
std::set<std::string> recordNames(const fs::path& folder)
{
    // Looks at one level only, which leaves out the files in "Incoming". A missing folder gives an
    // empty set.
    std::set<std::string> names;
    if (fs::exists(folder)) {
        for (fs::directory_iterator it(folder), end; it != end; ++it) {
            if (fs::is_regular_file(it->path())) {
                names.insert(it->path().filename().string());
            }
        }
    }
    return names;
}

// A batch of 40 is one record, written again without a dequeued item, and
// gone with the batch's last download.
TEST_F(DownloadQueueLoopbackTest, ABatchIsOneRecordUntilItsLastItemIsDone)
{
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<DownloadQueue::QueuedDownload> batch;
    for (std::int64_t id = 801; id <= 840; ++id) {
        addDocument(id, "Batched " + std::to_string(id) + ".txt", downloadTestDocument(id, 2000 + 10 * id));
        batch.push_back({NodeID::makeChannelNodeID(id), titles[id]});
    }
    files.closeGate();
    bool recorded = false;
    std::atomic<bool> done{false};
    WorkQueue::sharedInstance().performOnMainWorkerThread([&] {
        recorded = queue()->queueDownloadsFor(batch, RequestPriority::Normal);
        done = true;
    });
    ASSERT_TRUE(pumpMainLoopUntil([&] { return done.load(); }));
    ASSERT_TRUE(recorded);
    ASSERT_TRUE(files.waitForHeldAnswer());
    const std::set<std::string> records = recordNames(queueFolder());
    ASSERT_EQ(records.size(), 1u);
    // rfind with position 0 can match at the very start only, so this tests that the name begins
    // with "Batch-".
    EXPECT_EQ(records.begin()->rfind("Batch-", 0), 0u) << *records.begin();
    for (std::int64_t id = 801; id <= 840; ++id) {
        EXPECT_TRUE(queue()->isQueued(NodeID::makeChannelNodeID(id))) << id;
    }

    const fs::path record = queueFolder() / *records.begin();
    struct stat before {};
    // The inode number tells a rewritten record from an untouched one: a new file renamed into
    // place keeps the name but has another number.
    ASSERT_EQ(::stat(record.c_str(), &before), 0);
    // 840 is the last of the 40, and no more than four run while the gate is closed. So it is
    // still waiting, and taking it out concerns the batch's record but no running download.
    queue()->dequeueDownloadFor(NodeID::makeChannelNodeID(840));
    EXPECT_FALSE(queue()->isQueued(NodeID::makeChannelNodeID(840)));
    EXPECT_EQ(recordNames(queueFolder()), records);
    struct stat after {};
    ASSERT_EQ(::stat(record.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "the batch's record was not written again";

    const std::size_t drainedBefore = controller->count("noBinaryDataLeft");
    files.openGate();
    ASSERT_TRUE(drained(drainedBefore));
    for (std::int64_t id = 801; id <= 839; ++id) {
        EXPECT_EQ(files.answers(id), std::vector<int>{200}) << id;
        EXPECT_EQ(decryptedBytes(dataPath(id)), downloadTestDocument(id, 2000 + 10 * id)) << id;
    }
    // Taken out while waiting, 840 must never have been asked for, neither before nor after the
    // record was written again.
    EXPECT_TRUE(files.answers(840).empty());
    EXPECT_EQ(filesBelow(queueFolder()), 0u);
}

// A folder written by the program before batches (one record per node)
// beside a batch record: a node's own record overrides its batch entry,
// and every download completes once.
TEST_F(DownloadQueueLoopbackTest, RecordsOfOneNodeAndABatchResumeTogether)
{
    ASSERT_NO_FATAL_FAILURE(start());
    for (std::int64_t id = 901; id <= 905; ++id) {
        addDocument(id, "Resumed " + std::to_string(id) + ".txt", downloadTestDocument(id, 3000 + id));
    }
    ASSERT_TRUE(drainNamedQueues());
    // The store is closed before the records are written, so the queue that reads them is the one
    // made with the store opened below.
    closeStore();

    const fs::path folder = queueFolder();
    fs::create_directories(folder);
    const LocalStorage storage;
    const auto item = [&](std::int64_t id, int priority, int sequence) {
        return nlohmann::json{{"id", id},           {"type", NodeID::makeChannelNodeID(id)->getModelType()},
                              {"priority", priority}, {"sequence", sequence},
                              {"force", false},     {"fileName", titles[id]},
                              {"state", "queued"},  {"hash", ""}};
    };
    const auto write = [&](const std::string& name, const nlohmann::json& json) {
        const std::string text = json.dump();
        // Records are encrypted under the NodeState key type, so they have to be written with it
        // for the queue to read them.
        storage.openWrite(Zyr::Crypto::KeyType::NodeState, folder / name,
                          [&text](OutputStreamPtr stream) { stream->get() << text; });
    };
    write(NodeID::makeChannelNodeID(901)->fileName(), item(901, 3, 1));
    // 902 has two entries with different values: priority 4 and sequence 9 here, 3 and 2 in the
    // batch. Whichever is used, it must count as one download, which the single 200 at the end
    // checks.
    write(NodeID::makeChannelNodeID(902)->fileName(), item(902, 4, 9));
    // The inner braces hold four JSON objects and so become an array; the outer pairs begin with a
    // string and so become the members of an object.
    write("Batch-2", {{"batch", 2}, {"items", {item(902, 3, 2), item(903, 3, 3), item(904, 3, 4), item(905, 3, 5)}}});

    ASSERT_NO_FATAL_FAILURE(openStore());
    // Checked before the first tick: the items of a batch must be known to the queue as soon as
    // the store is open.
    EXPECT_TRUE(queue()->isQueued(NodeID::makeChannelNodeID(905)));
    const std::size_t before = controller->count("noBinaryDataLeft");
    queue()->scheduleTick();
    ASSERT_TRUE(drained(before));
    for (std::int64_t id = 901; id <= 905; ++id) {
        EXPECT_EQ(files.answers(id), std::vector<int>{200}) << id;
        EXPECT_EQ(decryptedBytes(dataPath(id)), downloadTestDocument(id, 3000 + id)) << id;
    }
    EXPECT_EQ(filesBelow(folder), 0u);
}

TEST_F(DownloadQueueLoopbackTest, AWaitingRecordIsWrittenAgainOnlyWhenItChanges)
{
    ASSERT_NO_FATAL_FAILURE(start());
    addDocument(701, "Waiting.txt", downloadTestDocument(701, 3000));
    for (std::int64_t id : {702, 703, 704, 705}) {
        addDocument(id, "Running.txt", downloadTestDocument(id, 4000));
    }
    files.closeGate();
    ASSERT_NO_FATAL_FAILURE(queueTogether({{701, RequestPriority::Low, false},
                                           {702, RequestPriority::High, false},
                                           {703, RequestPriority::High, false},
                                           {704, RequestPriority::High, false},
                                           {705, RequestPriority::High, false}}));
    ASSERT_TRUE(files.waitForHeldAnswer());
    const fs::path record = queueFolder() / NodeID::makeChannelNodeID(701)->fileName();
    // A rewrite is a new file renamed over the old one.
    const auto inode = [&record] {
        struct stat facts {};
        // 0 stands for a missing record. The assertion below rules it out, so later comparisons
        // are between real files.
        return ::stat(record.c_str(), &facts) == 0 ? facts.st_ino : ino_t{0};
    };
    const ino_t first = inode();
    ASSERT_NE(first, ino_t{0});

    // Neither call changes what is recorded: the first repeats the priority, and the second asks
    // for a lower one, which doesn't take the place of the higher one already kept.
    ASSERT_NO_FATAL_FAILURE(queueTogether({{701, RequestPriority::Low, false}, {701, RequestPriority::VeryLow, false}}));
    EXPECT_EQ(inode(), first);
    // From Low to Normal is a raise, so the record has to be written again; otherwise a restart
    // would bring the download back at its old priority.
    ASSERT_NO_FATAL_FAILURE(queueTogether({{701, RequestPriority::Normal, false}}));
    const ino_t raised = inode();
    EXPECT_NE(raised, first);
    // The priority stays the same here and only the title differs. The record holds the file name,
    // so this too must be written.
    titles[701] = "Renamed.txt";
    ASSERT_NO_FATAL_FAILURE(queueTogether({{701, RequestPriority::Normal, false}}));
    EXPECT_NE(inode(), raised);

    const std::size_t before = controller->count("noBinaryDataLeft");
    files.openGate();
    ASSERT_TRUE(drained(before));
    // Queued five times in all, with three priorities and two titles, the document is still
    // fetched once.
    EXPECT_EQ(files.answers(701), std::vector<int>{200});
    EXPECT_EQ(filesBelow(queueFolder()), 0u);
}

TEST_F(DownloadQueueLoopbackTest, ARestartCompletesAVerifiedDownloadWithoutFetchingItAndDropsACorruptRecord)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string verifiedContent = downloadTestDocument(601, 6000);
    addDocument(601, "Verified.txt", verifiedContent);
    addDocument(602, "Queued one.txt", downloadTestDocument(602, 4000));
    addDocument(603, "Queued two.txt", downloadTestDocument(603, 5000));
    ASSERT_TRUE(drainNamedQueues());
    closeStore();

    const fs::path folder = queueFolder();
    const LocalStorage storage;
    auto writeRecord = [&](std::int64_t id, int sequence, const std::string& state, const std::string& hash) {
        const nlohmann::json record = {{"id", id},          {"type", NodeID::makeChannelNodeID(id)->getModelType()},
                                       {"priority", 3},     {"sequence", sequence},
                                       {"force", false},    {"fileName", titles[id]},
                                       {"state", state},    {"hash", hash}};
        const std::string text = record.dump();
        fs::create_directories(folder);
        storage.openWrite(Zyr::Crypto::KeyType::NodeState, folder / NodeID::makeChannelNodeID(id)->fileName(),
                          [&text](OutputStreamPtr stream) { stream->get() << text; });
    };
    // Stands for a process that ended after the download was checked but before it was moved into
    // place: the record holds the hash, and the staged file written below holds the content.
    writeRecord(601, 1, "verified", FileDownloadModel::sha1Hex(verifiedContent));
    writeRecord(602, 2, "queued", "");
    writeRecord(603, 3, "queued", "");
    // A record cut short by the file system: dropped at the start.
    storage.openWrite(Zyr::Crypto::KeyType::NodeState, folder / NodeID::makeChannelNodeID(604)->fileName(),
                      [](OutputStreamPtr stream) { stream->get() << R"({"id": 604, "type": )"; });
    // The staged file has the same name as the node's record, one folder further down.
    const fs::path staged = folder / "Incoming" / NodeID::makeChannelNodeID(601)->fileName();
    fs::create_directories(staged.parent_path());
    storage.openWrite(staged, Zyr::Crypto::KeyType::BinaryData, staged, LocalStorage::Truncate,
                      [&](OutputStreamPtr stream) { stream->get() << verifiedContent; });

    // Read before the store is opened, since the new queue may begin to work on the records as
    // soon as it exists.
    const std::size_t before = controller->count("noBinaryDataLeft");
    ASSERT_NO_FATAL_FAILURE(openStore());
    queue()->scheduleTick();
    ASSERT_TRUE(drained(before));
    // The server does have 601, so a needless fetch would succeed and the content would look
    // right. Only the empty list of answers shows that the staged file was used.
    EXPECT_TRUE(files.answers(601).empty());
    EXPECT_TRUE(files.answers(604).empty());
    EXPECT_EQ(files.answers(602), std::vector<int>{200});
    EXPECT_EQ(files.answers(603), std::vector<int>{200});
    EXPECT_EQ(decryptedBytes(dataPath(601)), verifiedContent);
    EXPECT_EQ(decryptedBytes(dataPath(602)), downloadTestDocument(602, 4000));
    EXPECT_EQ(decryptedBytes(dataPath(603)), downloadTestDocument(603, 5000));
    // The etag must be in place too, although no answer of the server delivered the file in this
    // run.
    EXPECT_EQ(store->getNodeDataFactory()->calculateEtag(NodeID::makeChannelNodeID(601)),
              FileDownloadModel::sha1Hex(verifiedContent));
    // This includes the record of 604 that was cut short: it is removed and not left to be read at
    // every start.
    EXPECT_EQ(filesBelow(folder), 0u);
}

TEST_F(DownloadQueueLoopbackTest, AHeldHandleHearsItsDownloadAndReadsTheArrivedFile)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string content = downloadTestDocument(701, 12000);
    addDocument(701, "Held.txt", content);
    StoppedEvents stopped;
    ASSERT_TRUE(drainNamedQueues());
    const std::size_t before = controller->count("noBinaryDataLeft");

    // Built here and not with fileNode(), which returns a const node: this one still needs its
    // server set before the factory gets it.
    const auto node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(701), "Held.txt");
    node->setNodeType(Node::NODE_TYPE_FILE);
    node->setServerPtr(session);
    std::mutex mutex;
    std::vector<std::string> heard;
    const auto record = [&](const std::string& what, const boost::shared_ptr<NodeData>& data) {
        // The signals are static and fire for any node's data, so others are filtered out.
        if (data->getNodeID().getValue() == 701) {
            std::lock_guard<std::mutex> lock(mutex);
            heard.push_back(what);
        }
    };
    // The scoped connections are declared after mutex and heard and so are destroyed before them;
    // no signal can reach the lambda once those are gone.
    boost::signals2::scoped_connection began = NodeData::signalFileFetchingBegan.connect(
        [&](boost::shared_ptr<NodeData> data) { record("began", data); });
    // An error that tests true is noted as "failed", so a download that ended badly can't pass for
    // a good one in the final comparison.
    boost::signals2::scoped_connection ended = NodeData::signalFileFetchingEnded.connect(
        [&](boost::shared_ptr<NodeData> data, Zyr::Error error) { record(error ? "failed" : "ended", data); });

    // A missing file is queued by the factory itself. The answer is held
    // meanwhile: on a loaded machine the whole download may end before the
    // queue is asked.
    files.closeGate();
    const NodeDataHandlePtr handle = store->getNodeDataFactory()->getNodeData(*node);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(files.waitForHeldAnswer());
    EXPECT_TRUE(queue()->isQueued(NodeID::makeChannelNodeID(701)));
    files.openGate();
    ASSERT_TRUE(drained(before));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return stopped.count(701) == 1; }));
    // The handle was taken before the file existed. It has to see the arrived file by itself,
    // without being asked for again from the factory.
    EXPECT_TRUE(handle->getData()->isFilePresent());
    const InputStreamPtr stream = handle->getData()->makeReadStream();
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(stream->get())), std::istreambuf_iterator<char>()),
              content);
    std::lock_guard<std::mutex> lock(mutex);
    // Compares the whole list, so a second "began" or an "ended" that comes first would fail as
    // well as a missing one.
    EXPECT_EQ(heard, (std::vector<std::string>{"began", "ended"}));
    EXPECT_EQ(stopped.count(701), 1);
}
