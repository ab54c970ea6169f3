#pragma once
// Resolves every identity of the classes it is registered for to a node
// titled "resolved", as the data store's sources would, in a node factory
// installed for the test's lifetime.

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/NodeSource.h"

#include <boost/make_shared.hpp>

namespace VelmorTest {

class AnyDocumentSource : public NodeSource {
public:
    AnyDocumentSource()
    {
        NodeFactory::setSharedInstance(factory_);
        factory_->registerNodeSourceFor(this, NodeClasses::ChannelNode);
    }
    ~AnyDocumentSource() override { factory_->unregister(static_cast<const NodeSource*>(this)); }
    AnyDocumentSource(const AnyDocumentSource&) = delete;
    AnyDocumentSource& operator=(const AnyDocumentSource&) = delete;

    NodePtr getNode(const NodeID& id) override { return boost::make_shared<Node>(id, "resolved"); }
    NodePtr document(NodeID::value_t value) { return getNode(*NodeID::makeChannelNodeID(value)); }

private:
    const NodeFactoryPtr factory_ = boost::make_shared<NodeFactory>();
};

} // namespace VelmorTest
