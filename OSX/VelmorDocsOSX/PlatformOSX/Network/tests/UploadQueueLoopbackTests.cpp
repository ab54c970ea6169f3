// Uploads end to end: a real session logged in to the loopback device-API
// server; the upload queue keeps its records and copies in a scratch store
// folder and the upload sync manager sends them through the real request
// layer. The node data, the pending-upload lister and the sync controller
// are doubles.

#include "Halvik/Async/OperationQueue.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeSource/PendingUploadLister.h"
#include "Keldar/Data/UploadQueueImpl.h"
#include "Keldar/Data/UploadSyncManager.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Server/Protocol/CreateOrUpdateFileResponse.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoggedInStoreTest.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/StoreDoubleInService.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/UploadStoreDouble.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/UploadModel.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <nlohmann/json.hpp>

#include <mutex>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;
using LocalFileID = NodeIDConcreteType<NodeIDTypes::LocalFile_type>;

// Tests here follow a document from enqueue through pre-upload and upload to its outcome, and
// compare the files under the queue's folder, the posts the loopback server saw and the events on
// the bus. The fixture logs in, puts a store double in service, subscribes handlers and then
// builds the queue over a scratch folder. A test enqueues local documents and calls runUploads,
// which pumps the main loop until the controller double records the awaited outcome. A refused
// upload arrives as a failure event, which the test takes and answers before the next run.
// Building a second queue over the same folder plays the part of a program restart.
const std::string kUploadPassword = "Quill-Harbour-58";

// Records on which queue the outcomes arrive.
class UploadControllerRecorder : public SyncControllerRecorder {
public:
    void uploadsDone() override { outcome("uploadsDone"); }
    void uploadsFailed() override { outcome("uploadsFailed"); }

    std::vector<std::string> outcomeQueues() const
    {
        // Returns a copy made under the lock, so a caller can compare the list while another run
        // may still add to it.
        std::lock_guard<std::mutex> lock(mutex_);
        return queues_;
    }

private:
    // Both outcomes pass through here, so the list holds one entry per finished run, in order,
    // whether it succeeded or failed.
    void outcome(const std::string& name)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // There is no current queue when the caller is not running on one; an empty name is
            // stored then, so the entry still counts.
            const Halvik::OperationQueue* queue = Halvik::OperationQueue::current();
            queues_.push_back(queue ? queue->name() : "");
        }
        // Comes after the queue name is stored: runUploads waits for this count to rise, and a
        // test reads outcomeQueues() right afterwards. Recorded first, the outcome could be seen
        // before its queue name. The lock is already released here, so the base's recorder never
        // runs under it.
        record(name);
    }
    mutable std::mutex mutex_;
    std::vector<std::string> queues_;
};

// Holds what an upload test needs besides the application, session and server, which come from the
// base class. Handlers on the event bus capture this object, so its teardown has to unsubscribe
// them before its members go. The queue is replaceable within a test, while the store double and
// the controller stay the same throughout.
class UploadQueueLoopbackTest : public LoggedInStoreTest {
protected:
    UploadQueueLoopbackTest() : LoggedInStoreTest(kUploadPassword) {}

    ~UploadQueueLoopbackTest() override
    {
        // Unsubscribing comes first because the handlers capture this fixture and write to its
        // members. It is done by id, so a handler added in SetUp also needs its id in this list.
        for (const HandlerId id : {kSucceededHandler, kFailedHandler, kSyncHandler, kChildrenHandler}) {
            EventBus::sharedInstance().unsubscribe(id);
        }
        {
            std::lock_guard<std::mutex> lock(eventsMutex);
            // Releasing a failure nobody answered makes it call tryLater, so leftovers are dropped
            // while the queue, controller and session still exist.
            failures.clear();
        }
        // The store double and the fixture share ownership of the same queue; both pointers have
        // to be cleared for it to be released before the session stops.
        uploadStore->uploadQueue.reset();
        queue.reset();
        app.setDataStore({});
        app.setLocalDataStore({});
        stopSession();
    }

    void SetUp() override
    {
        // A fatal failure in login() returns from SetUp at this point. GoogleTest then skips the
        // test body but still destroys the fixture, so the destructor can meet a queue pointer
        // that was never set.
        ASSERT_NO_FATAL_FAILURE(login());
        putStoreDoubleInService(app, uploadStore, session, scratch.path() / "store", controller, localStore);
        EventBus& bus = EventBus::sharedInstance();
        bus.subscribe(
            [this](const EventPtr& event) {
                // The cast is unchecked. It relies on the typeid passed with the subscription to
                // deliver this event type and no other, so the two must be changed together.
                const auto succeeded = boost::static_pointer_cast<AppEvents::UploadSucceeded>(event);
                std::lock_guard<std::mutex> lock(eventsMutex);
                // Stores the name and the server id as one string, such as "Plan.txt
                // ChannelNode-70", so a test can compare order and content at once; an event
                // without a server id gives "none".
                successes.push_back(succeeded->getItem()->getName() + " "
                                    + (succeeded->getChannelNodeId() ? succeeded->getChannelNodeId()->toString()
                                                                      : std::string("none")));
            },
            kSucceededHandler, typeid(AppEvents::UploadSucceeded));
        bus.subscribe(
            [this](const EventPtr& event) {
                std::lock_guard<std::mutex> lock(eventsMutex);
                // Keeps the event itself, not a summary. The test has to answer it later, and
                // dropping the last reference before that would already count as trying later.
                failures.push_back(boost::static_pointer_cast<AppEvents::UploadFailed>(event));
            },
            kFailedHandler, typeid(AppEvents::UploadFailed));
        bus.subscribe([this](const EventPtr&) { ++syncRequests; }, kSyncHandler, typeid(AppEvents::SyncRequested));
        bus.subscribe(
            [this](const EventPtr& event) {
                const NodeIDPtr id = boost::static_pointer_cast<NodeEvents::NodeEvent>(event)->getID();
                std::lock_guard<std::mutex> lock(eventsMutex);
                invalidated.push_back(id ? id->toString() : "none");
            },
            kChildrenHandler, typeid(NodeEvents::NodeInvalidatedChildren));
        // Built after the subscriptions, so the events of the first enqueue find their handlers in
        // place.
        makeQueue();
    }

    void makeQueue()
    {
        // The new queue is built while the old one is still alive and learns of earlier items from
        // the store's folder. What the old queue held only in memory is lost, which is how the
        // tests tell saved state from unsaved.
        queue = boost::make_shared<UploadQueueImpl>(uploadStore);
        // The store must hand out the same queue the test enqueues to, as the upload sync manager
        // is given the store and not the queue.
        uploadStore->uploadQueue = queue;
    }

    // A local document with these bytes; `source` makes it a local copy of
    // that server document, `destination` the folder a new one goes to.
    NodePtr localDocument(NodeID::value_t value, const std::string& title, const std::string& bytes,
                          NodeIDPtr destination, NodeIDPtr source = {})
    {
        // The tests pass either a destination or a source, not both. Using the same value again
        // with other bytes stands for a further edit of the same local document.
        return uploadStore->localDocument(scratch.path() / "local", value, title, bytes, std::move(destination),
                                          std::move(source));
    }

    // Counts the direct entries of one of the queue's folders. The iterator throws if the folder
    // does not exist, so a result of 0 means a folder that is there and empty.
    std::size_t filesIn(const std::string& folder) const
    {
        const fs::path path = queue->getFolder() / folder;
        std::size_t count = 0;
        for (fs::directory_iterator it(path), end; it != end; ++it) {
            ++count;
        }
        return count;
    }

    // Runs one upload phase of a sync and waits for its outcome.
    ::testing::AssertionResult runUploads(const std::string& outcome)
    {
        // The controller keeps its counts for the whole test, so the wait is for one more outcome
        // than before. In a second successful run the count must go from 1 to 2; waiting for a
        // count above 0 would return at once.
        const std::size_t before = controller->count(outcome);
        // The manager is a local and so lives through the wait below, until the outcome is in or
        // the time is up.
        const auto manager = boost::make_shared<UploadSyncManager>(controller, uploadStore);
        manager->start();
        // Watches the named outcome alone: if the run ends the other way, this waits out the full
        // 60 seconds and then reports a failure.
        if (!pumpMainLoopUntil([&] { return controller->count(outcome) > before; }, 60s)) {
            return ::testing::AssertionFailure() << "no " << outcome << "; calls so far: " << controller->calls().size();
        }
        return ::testing::AssertionSuccess();
    }

    // Keeps the order in which the server got the posts and covers the whole test, not the last
    // run, so after two runs index 1 can be the second run's post.
    std::vector<UploadModel::Post> postsTo(const std::string& path) const
    {
        std::vector<UploadModel::Post> found;
        for (const UploadModel::Post& post : uploads.posts()) {
            if (post.path == path) {
                found.push_back(post);
            }
        }
        return found;
    }

    // Hands over the oldest failure and gives up the fixture's reference, so the caller decides
    // when the event is destroyed. Returns null when none has arrived; the tests wait with
    // failureArrived() first.
    boost::shared_ptr<AppEvents::UploadFailed> takeFailure()
    {
        std::lock_guard<std::mutex> lock(eventsMutex);
        if (failures.empty()) {
            return {};
        }
        const auto failure = failures.front();
        failures.erase(failures.begin());
        return failure;
    }

    // The controller's outcome and the bus event are recorded separately, so the end of runUploads
    // does not prove that the failure has been stored yet. The lock is taken anew for each poll,
    // which lets the handler in between.
    bool failureArrived()
    {
        return waitUntil([&] {
            std::lock_guard<std::mutex> lock(eventsMutex);
            return !failures.empty();
        });
    }

    static constexpr HandlerId kSucceededHandler = 47001;
    static constexpr HandlerId kFailedHandler = 47002;
    static constexpr HandlerId kSyncHandler = 47003;
    static constexpr HandlerId kChildrenHandler = 47004;

    // Built from the base class's server and model, which are constructed before this member and
    // destroyed after it.
    UploadModel uploads{server, model};
    boost::shared_ptr<UploadStore> uploadStore = boost::make_shared<UploadStore>();
    boost::shared_ptr<FakeLocalDataStore> localStore = boost::make_shared<FakeLocalDataStore>(boost::make_shared<CallLog>());
    boost::shared_ptr<UploadControllerRecorder> controller = boost::make_shared<UploadControllerRecorder>();
    // Null until SetUp calls makeQueue.
    boost::shared_ptr<UploadQueueImpl> queue;

    // Guards successes, failures and invalidated, which the handlers fill while the test body
    // reads them; syncRequests is atomic and needs no lock.
    std::mutex eventsMutex;
    std::vector<std::string> successes;
    std::vector<boost::shared_ptr<AppEvents::UploadFailed>> failures;
    std::vector<std::string> invalidated;
    std::atomic<int> syncRequests{0};
};

} // namespace

TEST_F(UploadQueueLoopbackTest, AnEnqueuedDocumentIsKeptAcrossARestartOncePerNode)
{
    const NodeIDPtr folder = NodeID::makeChannelNodeID(40);
    const NodePtr node = localDocument(501, "Budget.txt", "first draft", folder);
    queue->enqueue(node, "");
    ASSERT_EQ(filesIn("Items"), 1u);
    ASSERT_EQ(filesIn("QueueData"), 1u);
    EXPECT_EQ(uploadStore->lister->added(), std::vector<std::string>{"Budget.txt"});
    EXPECT_TRUE(waitUntil([&] { return syncRequests.load() == 1; }));
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(eventsMutex);
        return std::find(invalidated.begin(), invalidated.end(), folder->toString()) != invalidated.end();
    }));

    // Again with newer bytes: still one item, holding the newer copy.
    localDocument(501, "Budget.txt", "second draft", folder);
    // The first node object is enqueued again; the call above only renewed the bytes behind local
    // id 501. The item is matched by node, so the counts stay at 1 instead of going to 2.
    queue->enqueue(node, "");
    EXPECT_EQ(filesIn("Items"), 1u);
    EXPECT_EQ(filesIn("QueueData"), 1u);

    {
        CoreLogCapture log;
        // A null node is logged and skipped; the single item found after the restart below shows
        // that it left no record.
        queue->enqueue(NodePtr(), "");
        EXPECT_EQ(log.matching("Ignoring upload of null node").size(), 1u);
    }

    makeQueue();
    // These items come from the new queue, so every property checked below has been through the
    // record on disk.
    const auto items = queue->getUploadItems();
    ASSERT_EQ(items.size(), 1u);
    const auto& item = items[0];
    EXPECT_EQ(item->getName(), "Budget.txt");
    ASSERT_TRUE(item->getParentNodeID());
    EXPECT_EQ(item->getParentNodeID()->toString(), folder->toString());
    ASSERT_TRUE(item->getClientSideNodeID());
    EXPECT_EQ(item->getClientSideNodeID()->toString(), LocalFileID(501).toString());
    EXPECT_FALSE(item->getServerSideNodeID());
    EXPECT_EQ(item->getContentType(), "text/plain");
    EXPECT_EQ(item->getConflictBehaviour(), UploadQueueItem::Ask);
    // The hash is that of the second draft, so the second enqueue replaced the stored copy and did
    // not merely keep the first one.
    EXPECT_EQ(LocalStorage().hashOfFile(item->getEnqueuedDataPath(), Zyr::Crypto::KeyType::BinaryData),
              UploadModel::sha1Hex("second draft"));
}

TEST_F(UploadQueueLoopbackTest, AnUploadIsSentInTwoPhasesAndLeavesNothingBehind)
{
    uploads.addDocument(70, 40, "Plan.txt", "version one");
    // The second argument is the hash of the server version the edit started from. Here it matches
    // what the server holds, "version one", so the update is accepted without a conflict.
    queue->enqueue(localDocument(502, "Plan.txt", "version two", {}, NodeID::makeChannelNodeID(70)),
                   UploadModel::sha1Hex("version one"));
    queue->enqueue(localDocument(503, "Notes.txt", "brand new", NodeID::makeChannelNodeID(40)), "");

    ASSERT_TRUE(runUploads("uploadsDone"));
    // Two documents, but one entry: the outcome is reported per run, not per document.
    EXPECT_EQ(controller->outcomeQueues(), std::vector<std::string>{"MainWorkerQueue"});

    const auto pre = postsTo("/device/preupload");
    const auto up = postsTo("/device/upload");
    ASSERT_EQ(pre.size(), 2u);
    ASSERT_EQ(up.size(), 2u);
    // The first phase carries the description alone; the bytes follow in the second phase, so a
    // refusal at this stage costs no transfer of the file.
    for (const auto& post : pre) {
        EXPECT_EQ(post.partNames, std::vector<std::string>{"file-info"});
    }
    // Uploads go out in the order of enqueueing, so index 0 is Plan.txt and index 1 is Notes.txt.
    EXPECT_EQ(up[0].partNames, (std::vector<std::string>{"file-info", "file-data"}));
    EXPECT_EQ(up[0].fileData, "version two");
    EXPECT_EQ(up[1].fileData, "brand new");

    const auto documents = uploads.documents();
    ASSERT_EQ(documents.size(), 2u);
    // The seeded "version one" and the uploaded "version two" make 2.
    EXPECT_EQ(documents[0].versions.size(), 2u);
    EXPECT_EQ(documents[1].parent, 40);
    EXPECT_EQ(documents[1].name, "Notes.txt");
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(eventsMutex);
        return successes.size() == 2;
    }));
    {
        std::lock_guard<std::mutex> lock(eventsMutex);
        // The server chose the id of the new document, so the expected string takes it from the
        // model; Plan.txt keeps its known id 70.
        EXPECT_EQ(successes, (std::vector<std::string>{"Plan.txt ChannelNode-70",
                                                       "Notes.txt ChannelNode-" + std::to_string(documents[1].id)}));
    }
    EXPECT_TRUE(queue->getUploadItems().empty());
    EXPECT_EQ(filesIn("Items"), 0u);
    EXPECT_EQ(filesIn("QueueData"), 0u);
    // Bodies being sent are written to this folder. It may be absent or empty afterwards, and
    // either shows that none was left behind.
    const fs::path bodies = DataPaths::getPostDataPath() / "updateRequests";
    EXPECT_TRUE(!fs::exists(bodies) || fs::is_empty(bodies));

    // Nothing left: done at once, again on the main worker queue.
    ASSERT_TRUE(runUploads("uploadsDone"));
    // The list grows over the test: one entry from the first run and one from this empty run.
    EXPECT_EQ(controller->outcomeQueues(), (std::vector<std::string>{"MainWorkerQueue", "MainWorkerQueue"}));
}

TEST_F(UploadQueueLoopbackTest, AStaleVersionWaitsForTheUsersDecision)
{
    uploads.addDocument(71, 40, "Report.txt", "server edit");
    // This hash is not that of "server edit", so the server sees an edit based on another version
    // and refuses it.
    queue->enqueue(localDocument(504, "Report.txt", "my edit", {}, NodeID::makeChannelNodeID(71)),
                   UploadModel::sha1Hex("what I started from"));

    ASSERT_TRUE(runUploads("uploadsFailed"));
    ASSERT_TRUE(failureArrived());
    auto failure = takeFailure();
    EXPECT_FALSE(failure->getResponse()->isOkay());
    EXPECT_TRUE(failure->getResponse()->canRetryOverwrite());
    // An unanswered failure holds syncing blocked; the count returns to 0 once the user's choice
    // is made below.
    EXPECT_EQ(controller->syncBlocked.load(), 1);
    EXPECT_EQ(filesIn("Items"), 1u);

    // Keep mine: the next run overwrites.
    failure->useLocal(true);
    EXPECT_EQ(controller->syncBlocked.load(), 0);
    // Released after it was answered, so its destruction does not set the item aside as trying
    // later would, and the next run picks it up.
    failure.reset();
    ASSERT_TRUE(runUploads("uploadsDone"));
    const auto pre = postsTo("/device/preupload");
    // One pre-upload from the refused run and one from this run; index 1 is the one that must ask
    // to overwrite.
    ASSERT_EQ(pre.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(pre[1].fileInfo).at("behaviourOnConflict"), "Overwrite");
    const auto documents = uploads.documents();
    ASSERT_EQ(documents[0].versions.size(), 2u);
    EXPECT_EQ(documents[0].versions[1].bytes, "my edit");
    EXPECT_EQ(filesIn("Items"), 0u);
}

TEST_F(UploadQueueLoopbackTest, AFailureLeftAloneIsRetriedLaterAndSetAsideMeanwhile)
{
    uploads.addDocument(72, 40, "Memo.txt", "server edit");
    queue->enqueue(localDocument(505, "Memo.txt", "my edit", {}, NodeID::makeChannelNodeID(72)), "old hash");
    ASSERT_TRUE(runUploads("uploadsFailed"));
    ASSERT_TRUE(failureArrived());

    {
        CoreLogCapture log;
        // The temporary holds the last reference, so the reset destroys the failure unanswered and
        // its destructor calls tryLater. The log capture has to exist before this line to see the
        // message.
        takeFailure().reset();
        const auto lines = log.matching("being destroyed before action has been called - calling tryLater now.");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].channel, "UploadFailed");
        EXPECT_NE(lines[0].message.find("Memo.txt"), std::string::npos);
    }
    EXPECT_EQ(controller->count("setNeedsRetry(false)"), 1u);
    EXPECT_EQ(controller->syncBlocked.load(), 0);
    ASSERT_EQ(queue->getUploadItems().size(), 1u);
    EXPECT_TRUE(queue->getUploadItems()[0]->isSetAside());

    // Set aside: the next run does not raise the same failure again.
    const std::size_t posts = uploads.posts().size();
    // The run counts as done although one item is still queued: an item set aside is passed over,
    // so "uploadsDone" does not by itself mean an empty queue.
    ASSERT_TRUE(runUploads("uploadsDone"));
    EXPECT_EQ(uploads.posts().size(), posts);

    // A restart forgets the set-aside flag; the record and copy stayed.
    makeQueue();
    ASSERT_EQ(queue->getUploadItems().size(), 1u);
    EXPECT_FALSE(queue->getUploadItems()[0]->isSetAside());
}

TEST_F(UploadQueueLoopbackTest, CheckInAnswersTravelWithTheNextUpload)
{
    // The model answers the pre-upload with questions, so the first run ends before any file bytes
    // are sent.
    uploads.askForUserInput(true);
    queue->enqueue(localDocument(506, "Minutes.txt", "agreed", NodeID::makeChannelNodeID(40)), "");
    ASSERT_TRUE(runUploads("uploadsFailed"));
    ASSERT_TRUE(failureArrived());
    auto failure = takeFailure();
    ASSERT_TRUE(failure->getResponse()->isRequestForInfo());

    const auto field = boost::make_shared<ConflictResolverUserInputField>("LOG_MESSAGE");
    field->setTextValue("Agreed at the meeting");
    // Saving puts the answers with the queued item but does not ask for a sync, so the test starts
    // the next run itself.
    failure->save({field});
    failure.reset();
    EXPECT_EQ(syncRequests.load(), 1); // the enqueue's only

    // The model is still set to ask; it is the answers now sent along that let the document
    // through.
    ASSERT_TRUE(runUploads("uploadsDone"));
    const auto up = postsTo("/device/upload");
    // Just one upload over both runs, because the first stopped at its pre-upload.
    ASSERT_EQ(up.size(), 1u);
    const auto info = nlohmann::json::parse(up[0].fileInfo);
    ASSERT_TRUE(info.contains("userResponses"));
    EXPECT_EQ(info["userResponses"][0]["fieldClass"], "LOG_MESSAGE");
    EXPECT_EQ(info["userResponses"][0]["stringValue"], "Agreed at the meeting");
    EXPECT_EQ(up[0].fileData, "agreed");
}

// The refusals and check-in questions a test scripts reach the user's
// failure as the server gave them; the refusal is for one post only.
TEST_F(UploadQueueLoopbackTest, AScriptedRefusalAndTheAskedFieldsReachTheFailure)
{
    struct Case {
        const char* name;
        std::optional<UploadModel::Refusal> refusal;
        std::vector<std::string> fields;
        bool retryOverwrite;
        bool updateAction;
        std::string message;
        std::vector<std::string> classes; // of the failure's fields
    };
    // The two flags and the message of a refusal have to come back unchanged. In the third row a
    // field class the client does not know comes back with an empty class name but keeps its
    // place, so three asked fields still give three.
    const Case cases[] = {
        {"new document, overwrite allowed", UploadModel::Refusal{true, false, "Taken <b>now</b>"}, {}, true, false,
         "Taken <b>now</b>", {}},
        {"update without retry", UploadModel::Refusal{false, true, "Locked"}, {}, false, true, "Locked", {}},
        {"questions, an unknown one first", std::nullopt, {"SOMETHING_NEW", "LEAVE_CHECKED_OUT", "LOG_MESSAGE"}, false,
         false, "Check-in details are needed", {"", "LEAVE_CHECKED_OUT", "LOG_MESSAGE"}},
    };
    // A fresh local id per case, 520 to 522, and 523 for the last document; reusing one would
    // renew the earlier item instead of adding a new one.
    std::int64_t id = 520;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refusal) {
            uploads.scriptRefusal(*c.refusal);
        }
        // The setting outlasts a case, so it is written each time, also to turn the questions off.
        uploads.askForUserInput(!c.fields.empty());
        if (!c.fields.empty()) {
            uploads.askForFields(c.fields);
        }
        queue->enqueue(localDocument(id, "Doc" + std::to_string(id) + ".txt", "text", NodeID::makeChannelNodeID(40)),
                       "");
        ++id;
        ASSERT_TRUE(runUploads("uploadsFailed"));
        ASSERT_TRUE(failureArrived());
        auto failure = takeFailure();
        const auto response = failure->getResponse();
        EXPECT_FALSE(response->isOkay());
        EXPECT_EQ(response->canRetryOverwrite(), c.retryOverwrite);
        EXPECT_EQ(response->isUpdateAction(), c.updateAction);
        EXPECT_EQ(response->getMessage(), c.message);
        std::vector<std::string> classes;
        for (const auto& field : response->getRequiredFields()) {
            classes.push_back(field->getFieldClass());
        }
        EXPECT_EQ(classes, c.classes);
        // Sets this item aside. Otherwise the next case's run would send it again, and its result
        // would mix with the one being tested.
        failure->tryLater();
        failure.reset();
    }
    // Nothing scripted any more: the next document is accepted.
    uploads.askForUserInput(false);
    queue->enqueue(localDocument(id, "Plain.txt", "text", NodeID::makeChannelNodeID(40)), "");
    // Succeeds with three earlier items still set aside in the queue.
    ASSERT_TRUE(runUploads("uploadsDone"));
}

TEST_F(UploadQueueLoopbackTest, AMissingCopyFailsVisibly)
{
    queue->enqueue(localDocument(507, "Lost.txt", "gone soon", NodeID::makeChannelNodeID(40)), "");
    // Removes the copy but leaves its record, so the item is still listed after the restart and
    // the loss comes to light when it is uploaded.
    fs::remove(queue->getUploadItems()[0]->getEnqueuedDataPath());
    makeQueue();
    ASSERT_EQ(queue->getUploadItems().size(), 1u);

    CoreLogCapture log;
    ASSERT_TRUE(runUploads("uploadsFailed"));
    ASSERT_TRUE(failureArrived());
    EXPECT_EQ(takeFailure()->getResponse()->getMessage(), "Unable to read file when uploading");
    EXPECT_FALSE(
        log.matching("The file does not exist in the upload queue, this error cannot be recovered.").empty());
    // The missing file is noticed before anything is posted, so the response in the failure was
    // made on the client.
    EXPECT_TRUE(uploads.posts().empty());
}

TEST_F(UploadQueueLoopbackTest, AServerThatStopsMidUploadIsNoRefusal)
{
    queue->enqueue(localDocument(508, "Draft.txt", "keep me", NodeID::makeChannelNodeID(40)), "");
    // The pre-upload unanswered; the upload unavailable after an accepted
    // pre-upload; the upload (sent at once now) unanswered.
    for (const std::vector<int>& fault : {std::vector<int>{0}, std::vector<int>{-1, 503}, std::vector<int>{0}}) {
        SCOPED_TRACE(::testing::PrintToString(fault));
        uploads.scriptStatuses(fault);
        ASSERT_TRUE(runUploads("uploadsFailed"));
        // A lost or unavailable server is no question for the user: syncing is not blocked, no
        // failure event is raised, and the item stays eligible for the next run.
        EXPECT_EQ(controller->syncBlocked.load(), 0);
        {
            std::lock_guard<std::mutex> lock(eventsMutex);
            EXPECT_TRUE(failures.empty());
        }
        ASSERT_EQ(queue->getUploadItems().size(), 1u);
        EXPECT_FALSE(queue->getUploadItems()[0]->isSetAside());
        EXPECT_TRUE(fs::exists(queue->getUploadItems()[0]->getEnqueuedDataPath()));
    }

    ASSERT_TRUE(runUploads("uploadsDone"));
    const auto documents = uploads.documents();
    // One document after three broken runs and a good one, so the repeated attempts created no
    // duplicate.
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].versions[0].bytes, "keep me");
    EXPECT_EQ(filesIn("Items"), 0u);
}

// An upload under way when the program stopped, whose new version the
// server already holds, is not sent again, whatever case the server writes
// its hash in.
TEST_F(UploadQueueLoopbackTest, AnUploadThatLandedBeforeARestartIsNotSentAgain)
{
    const struct {
        NodeID::value_t local;
        std::int64_t server;
        bool upperCase;
    } rows[] = {{509, 73, false}, {510, 74, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.upperCase ? "upper-case hash" : "lower-case hash");
        uploads.answerHashesInUpperCase(row.upperCase);
        uploads.addDocument(row.server, 40, "Landed.txt", "landed edit");
        // The server already holds exactly these bytes, as it would if the earlier upload had
        // arrived but its reply had not.
        queue->enqueue(localDocument(row.local, "Landed.txt", "landed edit", {}, NodeID::makeChannelNodeID(row.server)),
                       UploadModel::sha1Hex("landed edit"));
        // As the crash left it: pre-uploaded, the upload's body sent.
        const auto item = queue->getUploadItems().back();
        item->setDonePreUpload(true);
        item->setInFlight(true);
        // The flags have to be written to the record: the queue made next reads them from disk and
        // knows nothing of this item object.
        item->save();
        makeQueue();

        const std::size_t posts = uploads.posts().size();
        ASSERT_TRUE(runUploads("uploadsDone"));
        // The queue empties without a new post, so the run settled the item by comparing hashes.
        EXPECT_EQ(uploads.posts().size(), posts);
        EXPECT_TRUE(queue->getUploadItems().empty());
        EXPECT_EQ(filesIn("Items"), 0u);
        EXPECT_EQ(filesIn("QueueData"), 0u);
    }
}

// A record damaged from outside is kept for inspection, and so is the copy
// of the document it names: the user's edit is in no other file.
TEST_F(UploadQueueLoopbackTest, ADamagedRecordKeepsItsCopyAndNamesBoth)
{
    queue->enqueue(localDocument(511, "Damaged.txt", "precious words", NodeID::makeChannelNodeID(40)), "");
    const auto item = queue->getUploadItems().at(0);
    const fs::path record = queue->getFolder() / "Items" / item->getRecordId();
    // Taken before the record is overwritten, since the reloaded queue no longer lists an item
    // that could name its copy.
    const fs::path copy = item->getEnqueuedDataPath();
    ASSERT_TRUE(fs::exists(record));
    writeFile(record, "not an upload record");

    // Capturing starts before the restart, so a message logged while the records are loaded is
    // caught too.
    CoreLogCapture log;
    makeQueue();
    EXPECT_TRUE(queue->getUploadItems().empty());
    EXPECT_TRUE(fs::exists(record));
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(LocalStorage().hashOfFile(copy, Zyr::Crypto::KeyType::BinaryData), UploadModel::sha1Hex("precious words"));
    // One line has to carry both paths, so whoever reads the log can find the record and the
    // document's bytes.
    const auto lines = log.matching("Unreadable upload record");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].message.find(record.string()), std::string::npos) << lines[0].message;
    EXPECT_NE(lines[0].message.find(copy.string()), std::string::npos) << lines[0].message;
}

// Discarding a refused new document takes it out of the queue, tells the
// views the local node is gone and sends the server nothing more for it.
TEST_F(UploadQueueLoopbackTest, ADiscardedRefusalLeavesTheQueueAndIsNotSent)
{
    uploads.scriptRefusal(UploadModel::Refusal{true, false, "Taken"});
    queue->enqueue(localDocument(530, "Draft.txt", "text", NodeID::makeChannelNodeID(40)), "");
    ASSERT_TRUE(runUploads("uploadsFailed"));
    ASSERT_TRUE(failureArrived());
    auto failure = takeFailure();
    // Counted after the refused attempt, so the comparison at the end covers only what follows the
    // discard.
    const std::size_t posts = uploads.posts().size();

    failure->discard(false);
    failure.reset();
    // Discarding counts as an answer and lifts the block, as keeping the local version does.
    EXPECT_EQ(controller->syncBlocked.load(), 0);
    EXPECT_TRUE(queue->getUploadItems().empty());
    EXPECT_EQ(filesIn("Items"), 0u);
    ASSERT_TRUE(runUploads("uploadsDone"));
    EXPECT_EQ(uploads.posts().size(), posts);
    EXPECT_EQ(syncRequests.load(), 1); // the enqueue's only
}
