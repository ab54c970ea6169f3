#pragma once
// NodeItemPath: the items from an ancestor (first) down to one item (last),
// as the content views take them: the first is shown as the root, the last
// selected. Nothing checks that each item is the parent of the next.
// Results share the item objects but own their lists. Main thread.

#include "Pontrel/ModelExtensions/NodeItem.h"

#include <memory>

namespace Pontrel {

class NodeItemPath {
public:
    explicit NodeItemPath(std::shared_ptr<NodeItem> nodeItem);
    explicit NodeItemPath(NodeItem::List nodeItems);

    static std::shared_ptr<NodeItemPath> allocWithNodeItem(std::shared_ptr<NodeItem> nodeItem);
    static std::shared_ptr<NodeItemPath> allocWithNodeItems(NodeItem::List nodeItems);

    const NodeItem::List& nodeItems() const { return nodeItems_; }
    void setNodeItems(NodeItem::List nodeItems) { nodeItems_ = std::move(nodeItems); }

    // The same number of items with equal node identities position by
    // position; false for no other path.
    bool equals(const std::shared_ptr<const NodeItemPath>& other) const;

    // Nothing for an empty path.
    std::shared_ptr<NodeItem> firstItem() const;
    std::shared_ptr<NodeItem> lastItem() const;
    // The items after the first.
    NodeItem::List tail() const;
    // Every item but the last.
    std::shared_ptr<NodeItemPath> parentPath() const;

private:
    NodeItem::List nodeItems_;
};

} // namespace Pontrel
