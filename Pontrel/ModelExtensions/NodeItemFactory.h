#pragma once
// NodeItemFactory: decides the class of the items NodeItem::create and child
// generation make. Answering nothing leaves the choice to the plain
// NodeItem. May be called on any thread (generation also runs on the event
// bus's delivery threads).

#include <memory>

namespace Pontrel {

class NodeID;
class NodeItem;

class NodeItemFactory {
public:
    virtual ~NodeItemFactory() = default;

    // The parent may be empty. The item is returned unsubscribed.
    virtual std::shared_ptr<NodeItem> createNodeItem(const std::shared_ptr<NodeID>& nodeID,
                                                     const std::shared_ptr<NodeItem>& parent)
        = 0;
};

} // namespace Pontrel
