#pragma once
// PinboardItem: an item listed under a pinboard group. It behaves exactly
// as a NodeItem; only its class tells the views where it stands.

#include "Pontrel/ModelExtensions/NodeItem.h"

namespace Pontrel {

class PinboardItem : public NodeItem {
public:
    PinboardItem(ConstructionKey key, std::shared_ptr<NodeID> nodeID, std::shared_ptr<NodeItem> parent)
        : NodeItem(key, std::move(nodeID), std::move(parent))
    {
    }
};

} // namespace Pontrel
