#include "Keldar/Data/NodeContainer.h"

#include "Keldar/Data/Node.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/make_shared.hpp>

NodeContainer::NodeContainer()
    : list_(boost::make_shared<NodeIDList>())
{
}

NodePtr NodeContainer::get(const NodeID& id) const
{
    for (const auto& [key, node] : map_) {
        if (*key == id) {
            return node;
        }
    }
    return NodePtr();
}

bool NodeContainer::contains(const Node& node) const
{
    for (const auto& entry : map_) {
        if (entry.second.get() == &node) {
            return true;
        }
    }
    return false;
}

bool NodeContainer::contains(const NodePtr& node) const
{
    return contains(*node);
}

bool NodeContainer::contains(const NodeID& id) const
{
    return contains(id.getHandle());
}

bool NodeContainer::contains(const NodeIDPtr& id) const
{
    for (const NodeIDPtr& listed : *list_) {
        if (*listed == *id) {
            return true;
        }
    }
    return false;
}

bool NodeContainer::push_back(const NodePtr& node)
{
    if (contains(*node)) {
        assertSizesEqual();
        return false;
    }
    const NodeIDPtr id = node->getID().getHandle();
    if (contains(id)) {
        bool replaced = false;
        for (auto& [key, held] : map_) {
            if (*key == *id) {
                held = node;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            map_.emplace(id, node);
        }
    } else {
        list_->push_back(id);
        map_.emplace(id, node);
    }
    assertSizesEqual();
    return true;
}

void NodeContainer::removeFromList(const NodeID& id)
{
    for (auto it = list_->begin(); it != list_->end(); ++it) {
        if (**it == id) {
            list_->erase(it);
            return;
        }
    }
}

void NodeContainer::remove(const NodeID& id)
{
    removeFromList(id);
    for (auto it = map_.begin(); it != map_.end(); ++it) {
        if (*it->first == id) {
            map_.erase(it);
            break;
        }
    }
    assertSizesEqual();
}

void NodeContainer::assertSizesEqual() const
{
    if (map_.size() != list_->size()) {
        ZYR_WARN("NodeContainer", "!!! Warning - node container list and map sizes are not equal.");
        logContents();
    }
}

void NodeContainer::logContents() const
{
    // The entries are not written out: the warning alone is reported.
}
