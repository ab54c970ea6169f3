/*
 * Resolves identities to live nodes: add stores a weak reference, getCachedNode promotes it to a
 * strong one, and decache or flush removes it. A lookup that meets a dead node leaves the entry in
 * place, because it holds the lock only shared and must not change the map. Empty arguments are
 * turned away before the lock is taken.
 */
#include "Keldar/Data/NodeCache.h"

#include "Keldar/Data/Node.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/make_shared.hpp>
#include <boost/thread/lock_types.hpp>

#include <mutex>

NodeCache::NodeCache() = default;

NodePtr NodeCache::getCachedNode(NodeIDPtr id) const
{
    if (!id) {
        return NodePtr();
    }
    boost::shared_lock<boost::shared_mutex> lock(lock_);
    const auto found = entries_.find(id);
    if (found == entries_.end()) {
        return NodePtr();
    }
    if (NodePtr node = found->second.lock()) {
        return node;
    }
    ZYR_DEBUG("NodeCache", "Entry was present for {0}, but the Node is gone", id);
    return NodePtr();
}

void NodeCache::add(NodePtr node)
{
    if (!node) {
        return;
    }
    std::lock_guard<boost::shared_mutex> lock(lock_);
    // For an identity already present, emplace inserts nothing and returns the existing entry; the
    // assignment then replaces its node while the old key stays.
    entries_.emplace(node->getIDPtr(), boost::weak_ptr<Node>()).first->second = node;
}

void NodeCache::decache(NodeIDPtr id)
{
    if (!id) {
        return;
    }
    std::lock_guard<boost::shared_mutex> lock(lock_);
    entries_.erase(id);
}

void NodeCache::flush()
{
    std::lock_guard<boost::shared_mutex> lock(lock_);
    ZYR_DEBUG("NodeCache", "Flushing all {0} items", entries_.size());
    entries_.clear();
}

NodeIDListPtr NodeCache::getNodeIDs(bool current) const
{
    const NodeIDListPtr ids = boost::make_shared<NodeIDList>();
    std::lock_guard<boost::shared_mutex> lock(lock_);
    for (const auto& [key, weakNode] : entries_) {
        if (!current) {
            ids->push_back(key);
        } else if (const NodePtr node = weakNode.lock()) {
            ids->push_back(node->getIDPtr());
        } else {
            ids->push_back(NodeIDPtr());
        }
    }
    return ids;
}
