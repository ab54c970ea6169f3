#include "Keldar/Data/NodeChildrenManager.h"

#include <utility>

NodeChildrenManager::NodeChildrenManager(NodeIDPtr nodeID)
    : nodeID_(std::move(nodeID))
{
}

NodeIDList NodeChildrenManager::currentChildren() const
{
    std::lock_guard<std::recursive_mutex> lock(childrenMutex_);
    return children_;
}

void NodeChildrenManager::addChild(const NodeIDPtr& child)
{
    std::lock_guard<std::recursive_mutex> lock(childrenMutex_);
    for (const NodeIDPtr& listed : children_) {
        if (listed && child && *listed == *child) {
            return;
        }
    }
    children_.push_back(child);
}
