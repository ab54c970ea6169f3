/*
 * Events about a node are addressed by the hash of its identity, so the bus can deliver them to
 * subscribers of the event class and to subscribers of that one node. The tests check the hash
 * first, then the delivery, and finally the notices an identity sends about itself, which fire a
 * signal before they raise an event. A journal serves as the handler and records names and threads
 * under a lock, because delivery may happen on the test's own thread or on a worker.
 */
#include "Keldar/Workflow/NodeEvents.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records what reached each handler id, from whichever thread delivered it.
class Journal {
public:
    // The returned handler keeps a pointer to this journal, so each test unsubscribes its ids
    // before the journal goes out of scope. Name and thread are added under one lock, which keeps
    // the two lists in step.
    EventHandler handler(const std::string& name)
    {
        return [this, name](const EventPtr& event) {
            std::lock_guard<std::mutex> lock(mutex_);
            entries_.push_back(name + ":" + event->getTypeName());
            threads_.push_back(std::this_thread::get_id());
        };
    }
    std::vector<std::string> entries() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
    std::vector<std::thread::id> threads_;
};

} // namespace

TEST(NodeEvents, ObjectHashIsTheIdentitysHashCodeAndAbsentWithoutOne)
{
    const NodeIDPtr id = NodeID::makeChannelNodeID(12);
    // value_or(0) turns a missing hash into 0, so the comparison fails as an ordinary mismatch
    // instead of reading an empty optional.
    EXPECT_EQ(NodeEvents::NodeDeleted(id).getObjectHash().value_or(0), id->getHashCode());
    // Another object of the same identity addresses the same subscribers.
    EXPECT_EQ(NodeEvents::NodeRenamed(NodeID::makeChannelNodeID(12)).getObjectHash().value_or(0), id->getHashCode());
    // Without an identity there is no hash at all, which is different from a hash of zero.
    EXPECT_FALSE(NodeEvents::NodeDeleted(NodeIDPtr()).getObjectHash());
}

TEST(NodeEvents, AnEventAboutANodeReachesItsClassAndThatNodesSubscribers)
{
    EventBus& bus = EventBus::sharedInstance();
    Journal journal;
    const NodeIDPtr id = NodeID::makeChannelNodeID(5);
    bus.subscribe(journal.handler("class"), 9001, typeid(NodeEvents::NodeRenamed));
    // The extra identity narrows the subscription to a single node, while handler 9001 above takes
    // the event for any node.
    bus.subscribe(journal.handler("node5"), 9002, typeid(NodeEvents::NodeRenamed), *id);
    bus.subscribe(journal.handler("node6"), 9003, typeid(NodeEvents::NodeRenamed), *NodeID::makeChannelNodeID(6));

    // A new identity object with the same number is used, so delivery has to go by value.
    // DispatchType::Now runs the handlers before raise() returns, so the journal can be read
    // without waiting.
    bus.raise(boost::make_shared<NodeEvents::NodeRenamed>(NodeID::makeChannelNodeID(5)), DispatchType::Now);
    bus.raise(boost::make_shared<NodeEvents::NodeRenamed>(NodeIDPtr()), DispatchType::Now);

    // The first event reaches the class and then node 5; the second has no identity and reaches
    // the class alone. Node 6 gets neither.
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"class:NodeEvents::NodeRenamed",
                                                           "node5:NodeEvents::NodeRenamed",
                                                           "class:NodeEvents::NodeRenamed"}));
    for (HandlerId handler : {9001, 9002, 9003}) {
        bus.unsubscribe(handler);
    }
}

TEST(NodeEvents, AccessorsReturnTheConstructorData)
{
    const NodeIDPtr id = NodeID::makeLibraryNodeID(3);
    const NodeIDPtr replacement = NodeID::makeLibraryNodeID(4);
    EXPECT_EQ(NodeEvents::NodeBrowseRequestFailed(id, "timed out").getErrorMessage(), "timed out");
    EXPECT_TRUE(NodeEvents::NodeUpdatedChildren(id, true).getChildrenChanged());
    EXPECT_FALSE(NodeEvents::NodeUpdatedChildren(id, false).getChildrenChanged());
    const NodeEvents::NodeWasReplaced replaced(id, replacement);
    // Pointers are compared here: the event hands back the same identity objects it was given.
    EXPECT_EQ(replaced.getID(), id);
    EXPECT_EQ(replaced.getNewNode(), replacement);
    EXPECT_FALSE(NodeEvents::NodeCheckedout(id, nullptr).getEditableDocument());
    EXPECT_FALSE(NodeEvents::CompoundFileNeedsProcessing(id, nullptr).getData());
}

// The signal runs on the caller's thread before the call returns; the event
// follows on the worker pool and reaches the subscribers of that node.
TEST(NodeEvents, NodeIDNoticesFireTheSignalThenRaiseTheEvent)
{
    Journal journal;
    const NodeIDPtr id = NodeID::makeChannelNodeID(77);
    EventBus& bus = EventBus::sharedInstance();
    bus.subscribe(journal.handler("properties"), 9101, typeid(NodeEvents::NodePropertiesUpdated), *id);
    bus.subscribe(journal.handler("children"), 9102, typeid(NodeEvents::NodeInvalidatedChildren), *id);

    std::vector<std::string> signalled;
    std::vector<std::thread::id> signalThreads;
    // The signals are static and the slots capture locals by reference. The scoped connection
    // disconnects when the test ends, so no later notice can reach variables that are gone.
    boost::signals2::scoped_connection properties = Node::nodePropertiesUpdated.connect([&](NodeIDPtr about) {
        signalled.push_back("properties " + about->toString());
        signalThreads.push_back(std::this_thread::get_id());
    });
    boost::signals2::scoped_connection children = Node::nodeInvalidatedChildren.connect([&](NodeIDPtr about) {
        signalled.push_back("children " + about->toString());
        EXPECT_EQ(about.get(), id.get()); // the identity's own handle, not a copy
    });

    id->sendPropertiesUpdated();
    id->sendInvalidatedChildren();
    EXPECT_EQ(signalled, (std::vector<std::string>{"properties ChannelNode-77", "children ChannelNode-77"}));
    // Only the properties slot records its thread, so one entry is expected although two signals
    // fired.
    EXPECT_EQ(signalThreads, std::vector<std::thread::id>{std::this_thread::get_id()});

    // The events travel through the worker pool and may arrive in either order, so the test waits
    // for their number and does not compare a sequence.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return journal.entries().size() == 2; }, std::chrono::seconds(30)));
    for (const std::thread::id& thread : journal.threads()) {
        EXPECT_NE(thread, std::this_thread::get_id());
    }
    bus.unsubscribe(9101);
    bus.unsubscribe(9102);
}

TEST(NodeEvents, NoticesOfAnUnownedIdentityThrowBadWeakPtr)
{
    // This identity lives on the stack and no shared pointer owns it, so it cannot produce the
    // handle that a notice passes on. Both calls throw instead.
    const NodeIDConcreteType<NodeIDTypes::ChannelNode_type> unowned(1);
    EXPECT_THROW(unowned.sendPropertiesUpdated(), boost::bad_weak_ptr);
    EXPECT_THROW(unowned.sendInvalidatedChildren(), boost::bad_weak_ptr);
}
