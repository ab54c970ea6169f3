// The resolutions of a refused upload, against a recording upload queue, a
// recording sync controller and a node factory that knows the failed node.

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/SyncBlocker.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Server/Protocol/CreateOrUpdateFileResponse.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/ExceptionBase.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>

namespace {

using namespace VelmorTest;
using LocalFileID = NodeIDConcreteType<NodeIDTypes::LocalFile_type>;

// Keeps only the names of the calls that change the queue, in order, and ignores which item they
// were given. Both lookups answer empty, so code under test finds no other uploads here.
class RecordingUploadQueue : public UploadQueue {
public:
    void enqueue(const boost::shared_ptr<Node>&, const std::string&) override { log.add("enqueue"); }
    std::vector<boost::shared_ptr<UploadQueueItem>> getUploadItems() const override { return {}; }
    boost::shared_ptr<UploadQueueItem> findItemByServerSideNodeID(const boost::shared_ptr<Node>&) const override
    {
        return {};
    }
    void discardItem(const boost::shared_ptr<UploadQueueItem>&) override { log.add("discardItem"); }
    void itemFailed(const boost::shared_ptr<UploadQueueItem>&) override { log.add("itemFailed"); }
    void saveItem(const UploadQueueItem&) override { log.add("saveItem"); }

    CallLog log;
};

// Resolves exactly one ID, that of `node`, which must be set before the first lookup. Any other
// ID, such as LocalFile-99, gives a null node.
class KnownNodes : public NodeSource {
public:
    NodePtr getNode(const NodeID& id) override { return id == node->getID() ? node : NodePtr(); }
    NodePtr node;
};

// Puts the recorders in place of the application's data stores and node factory, and listens on
// the shared event bus. These are process-wide, so the destructor has to take the stores, the
// handlers and the node source out again before the members they point to are gone.
struct UploadFailedTest : ::testing::Test {
    UploadFailedTest()
    {
        store->syncController = controller;
        TestApplication::instance().setDataStore(store);
        TestApplication::instance().setLocalDataStore(localStore);
        NodeFactory::setSharedInstance(factory);
        known.node = boost::make_shared<Node>(LocalFileID(81), "Quarterly.xlsx");
        // This source ID is the one expected later in "UploadAborted ChannelNode-910"; the node's
        // own ID, LocalFile-81, appears in "NodeDeleted LocalFile-81".
        known.node->setSourceIDPtr(NodeID::makeChannelNodeID(910));
        factory->registerNodeSourceFor(&known, NodeClasses::LocalFile);
        EventBus& bus = EventBus::sharedInstance();
        // Builds one handler for each kind of event. A node event adds its ID to the text, or
        // "none" when it has no ID; other events leave just the kind, as in "SyncRequested".
        const auto record = [this](const std::string& kind) {
            return [this, kind](const EventPtr& event) {
                std::string text = kind;
                if (const auto nodeEvent = boost::dynamic_pointer_cast<NodeEvents::NodeEvent>(event)) {
                    text += " " + (nodeEvent->getID() ? nodeEvent->getID()->toString() : std::string("none"));
                }
                events.add(text);
            };
        };
        // The three handler IDs are repeated in the destructor, so a subscription added here needs
        // its ID added there too.
        bus.subscribe(record("SyncRequested"), 47101, typeid(AppEvents::SyncRequested));
        bus.subscribe(record("NodeDeleted"), 47102, typeid(NodeEvents::NodeDeleted));
        bus.subscribe(record("UploadAborted"), 47103, typeid(NodeEvents::UploadAborted));
    }
    ~UploadFailedTest() override
    {
        // Events raised for the worker pool may still be on their way to
        // the recording handlers, which write into this fixture.
        drainNamedQueues();
        for (const HandlerId id : {47101, 47102, 47103}) {
            EventBus::sharedInstance().unsubscribe(id);
        }
        // The factory was given the address of a member, so the registration must end before
        // `known` is destroyed.
        factory->unregister(static_cast<const NodeSource*>(&known));
        TestApplication::instance().setDataStore(nullptr);
        TestApplication::instance().setLocalDataStore(nullptr);
    }

    // Each item names file 81, the one node the factory can find, and channel node 40 as its
    // parent. The caller keeps the item, so it can be inspected after the failure that used it is
    // gone.
    boost::shared_ptr<UploadQueueItem> makeItem()
    {
        UploadQueueItem::Fields fields;
        fields.clientSideNodeID = LocalFileID(81).clone();
        fields.parentNodeID = NodeID::makeChannelNodeID(40);
        fields.name = "Quarterly.xlsx";
        return boost::make_shared<UploadQueueItem>(fields, queue);
    }

    // Each failure gets its own sync blocker, which shows as one more in the controller's
    // syncBlocked until the failure is resolved or destroyed. The callback counts completions in
    // the fixture, so a failure must not outlive it.
    boost::shared_ptr<AppEvents::UploadFailed> makeFailure(const boost::shared_ptr<UploadQueueItem>& item)
    {
        return boost::make_shared<AppEvents::UploadFailed>(
            queue, item, boost::make_shared<CreateOrUpdateFileResponse>("refused", false, true, true),
            controller->makeSyncBlocker(), [this] { ++completions; });
    }

    // The events seen since the mark, sorted (the worker pool delivers them
    // in any order).
    std::vector<std::string> settledEventsSince(std::size_t mark)
    {
        // Draining first lets events still queued for the worker pool reach the log before it is
        // copied.
        drainNamedQueues();
        const std::vector<std::string> all = events.calls();
        // The mark is clamped to the log's size, so a mark past the end gives an empty result
        // instead of an invalid iterator: with three events and a mark of 5, the range starts at
        // 3.
        std::vector<std::string> seen(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
        std::sort(seen.begin(), seen.end());
        return seen;
    }

    boost::shared_ptr<SyncControllerRecorder> controller = boost::make_shared<SyncControllerRecorder>();
    boost::shared_ptr<FakeDataStore> store = boost::make_shared<FakeDataStore>();
    boost::shared_ptr<FakeLocalDataStore> localStore = boost::make_shared<FakeLocalDataStore>(boost::make_shared<CallLog>());
    boost::shared_ptr<RecordingUploadQueue> queue = boost::make_shared<RecordingUploadQueue>();
    NodeFactoryPtr factory = boost::make_shared<NodeFactory>();
    KnownNodes known;
    CallLog events;
    int completions = 0;
};

} // namespace

// The fixture is shared by all the cases, so each one measures from marks taken at its start
// instead of expecting empty logs.
TEST_F(UploadFailedTest, EachResolutionActsOnTheQueueAndFinishesOnce)
{
    using Failure = AppEvents::UploadFailed;
    const auto field = boost::make_shared<ConflictResolverUserInputField>("LOG_MESSAGE");
    struct Case {
        const char* name;
        std::function<void(Failure&)> resolve;
        // Calls expected from the resolution alone, in order; the call made by the second
        // resolution is appended in the loop.
        std::vector<std::string> queueCalls;
        // How many setNeedsRetry(false) calls the case adds; only tryLater asks for one.
        std::size_t retries;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases{
        {"tryLater", [](Failure& f) { f.tryLater(); }, {"itemFailed"}, 1, {}},
        {"useServer with sync", [](Failure& f) { f.useServer(true); }, {"discardItem"}, 0, {"SyncRequested"}},
        {"useServer without", [](Failure& f) { f.useServer(false); }, {"discardItem"}, 0, {}},
        {"useLocal with sync", [](Failure& f) { f.useLocal(true); }, {"saveItem"}, 0, {"SyncRequested"}},
        {"useLocal without", [](Failure& f) { f.useLocal(false); }, {"saveItem"}, 0, {}},
        {"save", [field](Failure& f) { f.save({field}); }, {"saveItem"}, 0, {}},
        {"discard with sync",
         [](Failure& f) { f.discard(true); },
         {"discardItem"},
         0,
         {"NodeDeleted LocalFile-81", "UploadAborted ChannelNode-910", "SyncRequested"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t queueMark = queue->log.calls().size();
        // Reading from 0 also drains the queues, so a late event from the previous case falls
        // before the mark and isn't blamed on this one.
        const std::size_t eventMark = settledEventsSince(0).size();
        completions = 0;
        // Discarding clears the node's source ID, so each case starts by putting it back.
        known.node->setSourceIDPtr(NodeID::makeChannelNodeID(910));
        const auto item = makeItem();
        const std::size_t retriesBefore = controller->count("setNeedsRetry(false)");
        {
            CoreLogCapture log;
            auto failure = makeFailure(item);
            EXPECT_EQ(controller->syncBlocked.load(), 1);
            c.resolve(*failure);
            EXPECT_EQ(completions, 1);
            EXPECT_EQ(controller->syncBlocked.load(), 0);
            // A second resolution neither completes again nor releases twice.
            failure->useServer(false);
            EXPECT_EQ(completions, 1);
            EXPECT_EQ(controller->syncBlocked.load(), 0);
            // Destroying a failure that was already resolved must be silent; the warning belongs
            // to one destroyed while still open.
            failure.reset();
            EXPECT_TRUE(log.onChannel("UploadFailed").empty());
        }
        std::vector<std::string> expectedCalls = c.queueCalls;
        // The second resolution, useServer(false), still reaches the queue even though it
        // completes nothing. For tryLater the full list is therefore itemFailed, discardItem.
        expectedCalls.push_back("discardItem");
        const std::vector<std::string> allCalls = queue->log.calls();
        EXPECT_EQ(std::vector<std::string>(allCalls.begin() + static_cast<std::ptrdiff_t>(queueMark), allCalls.end()),
                  expectedCalls);
        EXPECT_EQ(controller->count("setNeedsRetry(false)") - retriesBefore, c.retries);
        const std::vector<std::string> seen = settledEventsSince(eventMark);
        std::vector<std::string> expected = c.events;
        // The seen events come back sorted, so the expected ones must be too: the discard case
        // becomes NodeDeleted, SyncRequested, UploadAborted.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(UploadFailedTest, TheItemCarriesWhatTheResolutionDecided)
{
    const auto kept = makeItem();
    // The failure is a temporary that ends with this statement, while `kept` holds the item so the
    // decision can still be read from it.
    makeFailure(kept)->useLocal(false);
    EXPECT_EQ(kept->getConflictBehaviour(), UploadQueueItem::Overwrite);

    const auto answered = makeItem();
    const auto field = boost::make_shared<ConflictResolverUserInputField>("LOG_MESSAGE");
    field->setTextValue("Fixed totals");
    makeFailure(answered)->save({field});
    EXPECT_TRUE(answered->hasDonePreUpload());
    ASSERT_EQ(answered->getUserInputFields().size(), 1u);
    EXPECT_EQ(answered->getUserInputFields()[0]->getTextValue(), "Fixed totals");

    // Aborting takes the node off its upload.
    known.node->setUploadDestination(NodeID::makeChannelNodeID(40));
    const NodePtr node = makeFailure(makeItem())->getFailedNode();
    ASSERT_EQ(node, known.node);
    makeFailure(makeItem())->discard(false);
    EXPECT_FALSE(known.node->getSourceIDPtr());
    EXPECT_FALSE(known.node->getUploadDestination());
}

TEST_F(UploadFailedTest, AFailureWithoutItsNodeOrDestinationStaysOpenUntilDestroyed)
{
    CoreLogCapture log;
    UploadQueueItem::Fields anonymous;
    anonymous.name = "Nameless.txt";
    // Without a client-side ID there is nothing to look up, so the answer is null and one message
    // is logged. The factory isn't needed to reach this result.
    EXPECT_FALSE(makeFailure(boost::make_shared<UploadQueueItem>(anonymous))->getFailedNode());
    EXPECT_EQ(log.matching("Couldn't get the ID of the node that we couldn't upload.").size(), 1u);

    UploadQueueItem::Fields unknown;
    // This item has an ID, but the node source knows only file 81, so the lookup itself fails and
    // a different message names the missing ID.
    unknown.clientSideNodeID = LocalFileID(99).clone();
    EXPECT_FALSE(makeFailure(boost::make_shared<UploadQueueItem>(unknown))->getFailedNode());
    EXPECT_EQ(log.matching("Couldn't get LocalFile-99 after it failed to upload").size(), 1u);

    // No destination: the move stops before anything is told, and the
    // failure is still open; its destruction retries later.
    completions = 0;
    // The two failures above were also destroyed without a resolution, so retries are counted from
    // this point.
    const std::size_t retries = controller->count("setNeedsRetry(false)");
    // Held in a variable so that the open state can be checked after the throw and before the
    // destructor runs.
    auto failure = makeFailure(makeItem());
    EXPECT_THROW(failure->moveTo(NodePtr(), "Renamed.xlsx", true), Zyr::NullPointerException);
    // The old title shows that the move failed before renaming the node.
    EXPECT_EQ(known.node->getTitle(), "Quarterly.xlsx");
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(controller->syncBlocked.load(), 1);
    // Drops the only reference. The destructor then does what tryLater does: it completes once,
    // releases the blocker and asks for one retry.
    failure.reset();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(controller->syncBlocked.load(), 0);
    EXPECT_EQ(controller->count("setNeedsRetry(false)"), retries + 1);
    const auto warned = log.matching("UploadFailed Quarterly.xlsx being destroyed before action has been called - "
                                     "calling tryLater now.");
    // The message carries the item's name, so the earlier failures, one called "Nameless.txt" and
    // one without a name, don't match.
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].level, "WARN");
    // Covers the whole test from its first event; no SyncRequested is among them.
    EXPECT_EQ(settledEventsSince(0),
              (std::vector<std::string>{"NodeDeleted LocalFile-81", "UploadAborted ChannelNode-910"}));
}
