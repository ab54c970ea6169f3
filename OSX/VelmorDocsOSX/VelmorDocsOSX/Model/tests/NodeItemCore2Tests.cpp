/*
 * Exercises NodeItemCore2, which wraps a core identity in a node item and hands the identity and
 * its node back out. The first test registers no source, so the identity comes back while the node
 * lookup finds nothing. The second installs a shared NodeFactory and registers a source on it, so
 * the lookup by identity ends at the very node the test made. The fixture loads the interop layer
 * before each test and clears the item factory afterwards.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/generated/Wrappers/Nodes.h"

#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/tests/TestApplication.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

using namespace VelmorTest;

// Resolves one identity to its node, as the data store's sources would.
class OneNodeSource : public NodeSource {
public:
    // The node must not be null, because getNode dereferences it to compare identities.
    explicit OneNodeSource(NodePtr node) : node_(std::move(node)) {}
    NodePtr getNode(const NodeID& id) override { return id == node_->getID() ? node_ : NodePtr(); }

private:
    const NodePtr node_;
};

struct NodeItemCore2Test : ::testing::Test {
    NodeItemCore2Test() { Pontrel::InteropInit::load(); }
    // The item factory is set through a static call, so it would otherwise carry over into the
    // next test.
    ~NodeItemCore2Test() override { Pontrel::NodeItem::setNodeItemFactory(nullptr); }
};

TEST_F(NodeItemCore2Test, ItemsOfACoreIdentityShareItAndFindItsNodeWhenTheCoreKnowsIt)
{
    EXPECT_FALSE(NodeItemCore2::createWithPtr(NodeIDPtr()));

    const NodeIDPtr unknown = NodeID::makeChannelNodeID(404);
    const auto first = NodeItemCore2::createWithPtr(unknown);
    const auto second = NodeItemCore2::createWithPtr(unknown);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // Shared pointers compare by address, so both items must hold this same identity object and
    // not just an equal one.
    EXPECT_EQ(NodeItemCore2::nodeIDPtr(*first), unknown);
    EXPECT_EQ(NodeItemCore2::nodeIDPtr(*second), unknown);
    EXPECT_TRUE(first->nodeID()->equals(second->nodeID()));
    EXPECT_FALSE(NodeItemCore2::nodePtr(*first));
    EXPECT_TRUE(NodeItemCore2::nodeIDPtr(*first)) << "the identity stays without a node";

    // The item's own box keeps its reference: what was handed out is a copy.
    const long before = unknown.use_count();
    {
        const NodeIDPtr copy = NodeItemCore2::nodeIDPtr(*first);
        EXPECT_EQ(unknown.use_count(), before + 1);
    }
    EXPECT_EQ(unknown.use_count(), before);
}

TEST_F(NodeItemCore2Test, AKnownNodeComesOutAsTheCoresOwnObject)
{
    const NodePtr node = boost::make_shared<Node>(NodeIDConcreteType<NodeIDTypes::ChannelNode_type>(12),
                                                  JsonWrapper(R"({"name": "Minutes"})"), boost::shared_ptr<Server>());
    OneNodeSource source(node);
    TestApplication::instance().setDataStore(boost::make_shared<FakeDataStore>());
    const NodeFactoryPtr factory = boost::make_shared<NodeFactory>();
    NodeFactory::setSharedInstance(factory);
    factory->registerNodeSourceFor(&source, NodeClasses::ChannelNode);
    const auto item = NodeItemCore2::createWithPtr(node->getIDPtr());
    ASSERT_TRUE(item);
    EXPECT_EQ(NodeItemCore2::nodePtr(*item), node);
    // The source lives on this test's stack while the factory stays behind as the shared instance,
    // so the source has to be taken out before it goes out of scope.
    factory->unregister(static_cast<const NodeSource*>(&source));
    TestApplication::instance().setDataStore(nullptr);
}

} // namespace
