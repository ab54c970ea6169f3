// The change notices of NodeID, forwarded to the node model's class-wide forms.
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeID.h"

void NodeID::sendPropertiesUpdated() const
{
    Node::sendNodeIDPropertiesUpdated(getHandle());
}

void NodeID::sendInvalidatedChildren() const
{
    Node::sendNodeIDInvalidatedChildren(getHandle());
}
