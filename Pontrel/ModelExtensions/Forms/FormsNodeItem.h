#pragma once
// FormsNodeItem: the common base of the forms' node items (libraries,
// submenus, instances), which adds the name of the icon they show. Made,
// like every item, through NodeItem::construct.

#include "Pontrel/ModelExtensions/NodeItem.h"

#include <string>

namespace Pontrel {

class FormsNodeItem : public NodeItem {
public:
    FormsNodeItem(ConstructionKey key, std::shared_ptr<NodeID> nodeID, std::shared_ptr<NodeItem> parent = nullptr)
        : NodeItem(key, std::move(nodeID), std::move(parent))
    {
    }

    virtual std::string icon() const { return "Form"; }
};

} // namespace Pontrel
