#pragma once
// NodeItemCore2: the core's objects behind a bridge node item, for the
// desktop interface. Free functions: the bridge's item class gains no
// members. The references handed out are copies of the ones in the
// bridge's boxes; the boxes keep theirs.
//
// Threads: as NodeItem (node() may look the node up).

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeID.h"

#include <memory>

namespace Pontrel {
class NodeItem;
}

namespace NodeItemCore2 {

// A new item of the identity (through the installed item factory,
// subscribed); none for an empty identity.
std::shared_ptr<Pontrel::NodeItem> createWithPtr(const NodeIDPtr& id,
                                                 const std::shared_ptr<Pontrel::NodeItem>& parent = nullptr);
// The item's identity; empty without one.
NodeIDPtr nodeIDPtr(const Pontrel::NodeItem& item);
// The item's node (kept by the item once found); empty when the core knows
// no node of the identity.
NodePtr nodePtr(Pontrel::NodeItem& item);

} // namespace NodeItemCore2
