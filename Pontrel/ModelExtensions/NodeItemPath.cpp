/*
 * Compares and cuts an ordered list that the path owns, while the items in it are shared pointers,
 * so every piece refers to the same item objects. An empty list is a valid path, and each cut
 * tests for it before touching an end.
 */
#include "Pontrel/ModelExtensions/NodeItemPath.h"

#include <algorithm>

namespace Pontrel {

NodeItemPath::NodeItemPath(std::shared_ptr<NodeItem> nodeItem) : nodeItems_{std::move(nodeItem)} {}

NodeItemPath::NodeItemPath(NodeItem::List nodeItems) : nodeItems_(std::move(nodeItems)) {}

std::shared_ptr<NodeItemPath> NodeItemPath::allocWithNodeItem(std::shared_ptr<NodeItem> nodeItem)
{
    return std::make_shared<NodeItemPath>(std::move(nodeItem));
}

std::shared_ptr<NodeItemPath> NodeItemPath::allocWithNodeItems(NodeItem::List nodeItems)
{
    return std::make_shared<NodeItemPath>(std::move(nodeItems));
}

bool NodeItemPath::equals(const std::shared_ptr<const NodeItemPath>& other) const
{
    if (!other) {
        return false;
    }
    return std::equal(nodeItems_.begin(), nodeItems_.end(), other->nodeItems_.begin(), other->nodeItems_.end(),
                      [](const std::shared_ptr<NodeItem>& left, const std::shared_ptr<NodeItem>& right) {
                          // The four-iterator std::equal also compares lengths, so {a, b} differs
                          // from {a, b, c}. A null item on the left gives false, even against
                          // another null.
                          return left && left->equals(right);
                      });
}

std::shared_ptr<NodeItem> NodeItemPath::firstItem() const
{
    return nodeItems_.empty() ? nullptr : nodeItems_.front();
}

std::shared_ptr<NodeItem> NodeItemPath::lastItem() const
{
    return nodeItems_.empty() ? nullptr : nodeItems_.back();
}

NodeItem::List NodeItemPath::tail() const
{
    if (nodeItems_.size() < 2) {
        return {};
    }
    return NodeItem::List(nodeItems_.begin() + 1, nodeItems_.end());
}

std::shared_ptr<NodeItemPath> NodeItemPath::parentPath() const
{
    if (nodeItems_.empty()) {
        return allocWithNodeItems({});
    }
    // {a, b, c} gives {a, b}, and a single item gives an empty path, so the result is never null.
    return allocWithNodeItems(NodeItem::List(nodeItems_.begin(), nodeItems_.end() - 1));
}

} // namespace Pontrel
