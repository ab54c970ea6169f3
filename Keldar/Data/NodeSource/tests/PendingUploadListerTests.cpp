/*
 * Tests how uploads waiting in the lister are merged into a folder's child list, and who is told
 * when uploads are added or replaced. The fixture serves a small folder from memory through a
 * shared node factory and puts a fake data store into the test application. The tests feed listers
 * of their own through addItem or update, then compare the resulting ids, events and cleared
 * folders as text.
 */
#include "Keldar/Data/NodeSource/PendingUploadListerImpl.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeIDCollections.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/Component.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace VelmorTest;

namespace {

// The folder's nodes, served to the node factory.
class ListedNodes : public NodeSource, public Zyr::Component {
public:
    ListedNodes() { registerAsNodeSource(NodeClasses::ChannelNode); }
    NodePtr getNode(const NodeID& id) override
    {
        // Ids are looked up by their text, and an unknown id gives a null node instead of an
        // exception.
        const auto found = nodes.find(id.toString());
        return found == nodes.end() ? NodePtr() : found->second;
    }
    std::map<std::string, NodePtr> nodes;
};

// The list itself must not be null, as it is dereferenced unchecked; a null id inside it becomes
// "null".
std::vector<std::string> texts(const NodeIDListPtr& list)
{
    std::vector<std::string> result;
    for (const NodeIDPtr& id : *list) {
        result.push_back(id ? id->toString() : "null");
    }
    return result;
}

class PendingUploadListerTest : public ::testing::Test {
protected:
    // filterChildren is handed bare ids, so the titles and file types that decide where a pending
    // file goes are made reachable here through the shared factory.
    void SetUp() override
    {
        addNode(1, "Reports", false);
        addNode(10, "Folder A", false)->setChannelParent(1);
        addNode(11, "Alpha.pdf", true)->setChannelParent(1);
        addNode(12, "Delta.pdf", true)->setChannelParent(1);
        nodeFactory->registerNodeSourceFor(nodes.get(), NodeClasses::ChannelNode);
        NodeFactory::setSharedInstance(nodeFactory);
        TestApplication::instance().setDataStore(store);
    }
    // The application is a shared instance, so the store is taken out again before another test
    // runs.
    void TearDown() override { TestApplication::instance().setDataStore({}); }

    // Stores the node under the same id text that getNode looks up, and returns it so that the
    // caller can set its parent.
    NodePtr addNode(NodeID::value_t value, const std::string& title, bool file)
    {
        const NodePtr node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(value), title);
        node->setNodeType(file ? Node::NODE_TYPE_FILE : Node::NODE_TYPE_FOLDER);
        nodes->nodes[node->getID().toString()] = node;
        return node;
    }

    static NodeIDPtr channel(NodeID::value_t value) { return NodeID::makeChannelNodeID(value); }
    static NodeIDPtr local(NodeID::value_t value) { return NodeID::make(NodeClasses::LocalFile, value); }

    // A new file (no server id) or a new version of `server`, for folder 1.
    static UploadQueueItem item(const std::string& name, NodeID::value_t client, NodeIDPtr server = {},
                                NodeIDPtr parent = channel(1))
    {
        UploadQueueItem::Fields fields;
        fields.serverSideNodeID = std::move(server);
        // This is the id that shows up in a merged list: client 21 is expected there as
        // "LocalFile-21".
        fields.clientSideNodeID = local(client);
        fields.parentNodeID = std::move(parent);
        fields.name = name;
        return UploadQueueItem(fields);
    }

    std::vector<std::string> listed(PendingUploadLister& lister) const
    {
        return texts(lister.filterChildren(channel(1), folderList));
    }

    const boost::shared_ptr<ListedNodes> nodes = boost::make_shared<ListedNodes>();
    const boost::shared_ptr<NodeFactory> nodeFactory = boost::make_shared<NodeFactory>();
    const boost::shared_ptr<FakeDataStore> store = boost::make_shared<FakeDataStore>();
    const NodeIDList folderList{channel(10), channel(11), channel(12)};
};

TEST_F(PendingUploadListerTest, PendingFilesTakeTheirPlaceInTheFolderList)
{
    const std::string folderA = "ChannelNode-10", alpha = "ChannelNode-11", delta = "ChannelNode-12";
    // Names are compared without regard to case: beta.PDF goes between Alpha.pdf and Delta.pdf,
    // and ALPHA.pdf takes the place of node 11 although it has no server id. A new version takes
    // the place of its server node, so 23 stands where 12 was. Of two pending names that differ in
    // case the later one, 26, is kept, and client id 27 added twice is listed once. Folder A stays
    // in front throughout.
    const struct {
        const char* name;
        std::vector<UploadQueueItem> items;
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing pending", {}, {folderA, alpha, delta}},
        {"a new file between two", {item("beta.PDF", 21)}, {folderA, alpha, "LocalFile-21", delta}},
        {"a new file of an existing name", {item("ALPHA.pdf", 22)}, {folderA, "LocalFile-22", delta}},
        {"a new version", {item("Delta.pdf", 23, channel(12))}, {folderA, alpha, "LocalFile-23"}},
        {"a new file after every file", {item("zeta.doc", 24)}, {folderA, alpha, delta, "LocalFile-24"}},
        {"two names differing in case", {item("memo.txt", 25), item("MEMO.TXT", 26)}, {folderA, alpha, delta, "LocalFile-26"}},
        {"the same upload twice", {item("a.pdf", 27, channel(11)), item("b.pdf", 27, channel(11))}, {folderA, "LocalFile-27", delta}},
        {"in another folder", {item("beta.pdf", 28, {}, channel(2))}, {folderA, alpha, delta}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Items pile up in a lister, so each case starts with an empty one.
        PendingUploadListerImpl lister;
        for (const UploadQueueItem& pending : c.items) {
            lister.addItem(pending);
        }
        EXPECT_EQ(listed(lister), c.expected);
    }

    // A folder holding only folders gets its pending files at the end.
    PendingUploadListerImpl lister;
    lister.addItem(item("beta.pdf", 29));
    EXPECT_EQ(texts(lister.filterChildren(channel(1), NodeIDList{channel(10)})),
              (std::vector<std::string>{folderA, "LocalFile-29"}));
    EXPECT_EQ(lister.getChildListFilterClasses(), std::vector<NodeClass>{NodeClasses::ChannelNode});
}

TEST_F(PendingUploadListerTest, PendingVersionsOfANodeAreListedInTheOrderAdded)
{
    PendingUploadListerImpl lister;
    lister.addItem(item("Delta.pdf", 31, channel(12)));
    lister.addItem(item("Alpha.pdf", 32, channel(11)));
    lister.addItem(item("Delta.pdf", 33, channel(12)));
    // Client id 31 is already there for node 12: adding it again neither lists it twice nor moves
    // it behind 33. Item 32 belongs to node 11 and stays out of the answer.
    lister.addItem(item("Delta.pdf", 31, channel(12)));
    EXPECT_EQ(texts(lister.pendingUploadsForNode(*channel(12))),
              (std::vector<std::string>{"LocalFile-31", "LocalFile-33"}));
    EXPECT_TRUE(lister.pendingUploadsForNode(*channel(10))->empty());
}

TEST_F(PendingUploadListerTest, AddingTellsTheDocumentsFolderAndItsObservers)
{
    std::mutex mutex;
    std::vector<std::string> events;
    const auto record = [&](const std::string& kind) {
        // The kind is copied because the handler lives longer than the call that makes it. The
        // mutex and the events are held by reference and may be used from another thread, hence
        // the lock, and hence the unsubscribing before they go out of scope.
        return [&, kind](const EventPtr& event) {
            const NodeIDPtr id = boost::static_pointer_cast<NodeEvents::NodeEvent>(event)->getID();
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(kind + " " + (id ? id->toString() : "none"));
        };
    };
    EventBus::sharedInstance().subscribe(record("invalidated"), 41101, typeid(NodeEvents::NodeInvalidatedChildren));
    EventBus::sharedInstance().subscribe(record("updated"), 41102, typeid(NodeEvents::NodePropertiesUpdated));
    const auto seen = [&](std::size_t count) {
        return waitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return events.size() >= count;
        });
    };

    PendingUploadListerImpl lister;
    lister.addItem(item("Delta.pdf", 41, channel(12)));
    // Both events of the first upload must be in before the second is added, so that the event of
    // the second is surely the third entry.
    ASSERT_TRUE(seen(2));
    // This file has no server node, so its update event carries no id and is recorded as "updated
    // none".
    lister.addItem(item("new.pdf", 42));
    ASSERT_TRUE(seen(3));
    EventBus::sharedInstance().unsubscribe(41101);
    EventBus::sharedInstance().unsubscribe(41102);
    std::lock_guard<std::mutex> lock(mutex);
    // The first two events may arrive in either order, so just these are sorted; the third keeps
    // its place.
    std::sort(events.begin(), events.begin() + 2);
    EXPECT_EQ(events, (std::vector<std::string>{"invalidated ChannelNode-1", "updated ChannelNode-12", "updated none"}));
}

TEST_F(PendingUploadListerTest, UpdateReplacesEverythingAndRefreshesOldAndNewFolders)
{
    std::vector<std::string> invalidated;
    // The scoped connection ends with the test, so the static signal does not keep a slot that
    // writes to a local vector.
    const boost::signals2::scoped_connection connection = Node::nodeInvalidatedChildren.connect(
        [&](NodeIDPtr id) { invalidated.push_back(id->toString()); });

    PendingUploadListerImpl lister;
    lister.addItem(item("beta.pdf", 51));
    lister.addItem(item("gamma.pdf", 52, {}, channel(2)));
    // Folders 1 and 2 lose their items and folder 3 gains one, so all three are refreshed; the
    // null entry is skipped.
    lister.update({boost::make_shared<UploadQueueItem>(item("Delta.pdf", 53, channel(12), channel(3))), nullptr});
    EXPECT_EQ(store->browseSource->cleared, (std::vector<std::string>{"ChannelNode-1", "ChannelNode-2", "ChannelNode-3"}));
    EXPECT_EQ(invalidated, store->browseSource->cleared);
    // Node 12 now has a pending version, but under folder 3, so folder 1 shows the stored node
    // again.
    EXPECT_EQ(listed(lister), (std::vector<std::string>{"ChannelNode-10", "ChannelNode-11", "ChannelNode-12"}));

    store->browseSource->cleared.clear();
    invalidated.clear();
    // An empty update still has to refresh folder 3, which loses the last item.
    lister.update({});
    EXPECT_EQ(store->browseSource->cleared, std::vector<std::string>{"ChannelNode-3"});
    EXPECT_EQ(invalidated, std::vector<std::string>{"ChannelNode-3"});
    EXPECT_TRUE(lister.pendingUploadsForNode(*channel(12))->empty());
}

} // namespace
