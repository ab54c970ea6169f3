// The NodeID operations that reach the node model: its node through the
// shared node factory, and the change notices forwarded to Node's
// class-wide forms.
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeID.h"

NodePtr NodeID::getNode() const
{
    // Held for the call, in case another login replaces the factory meanwhile.
    return NodeFactory::sharedPtr()->getNode(clone());
}

void NodeID::sendPropertiesUpdated() const
{
    Node::sendNodeIDPropertiesUpdated(getHandle());
}

void NodeID::sendInvalidatedChildren() const
{
    Node::sendNodeIDInvalidatedChildren(getHandle());
}
