#pragma once
// NodeKeyedMap: an ordered map from node identities to values, ordered by
// identity value (NodeIDPtrComparer), under one readers-writer lock. Values
// go in and come out as copies, so nothing handed out is guarded by the map.
// An empty key is never stored: adds and removals with one do nothing and
// look-ups answer a default value. Any thread may call anything; no call
// holds the lock while it runs code of the value type other than copies.

#include "Keldar/Data/NodeIDCollections.h"

#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <map>
#include <mutex>

template <class T>
class NodeKeyedMap {
public:
    NodeKeyedMap() = default;
    NodeKeyedMap(const NodeKeyedMap&) = delete;
    NodeKeyedMap& operator=(const NodeKeyedMap&) = delete;

    // Inserts, or replaces the value stored under an equal identity.
    void add(const NodeIDPtr& key, const T& value)
    {
        if (!key) {
            return;
        }
        std::lock_guard<boost::shared_mutex> lock(mutex_);
        map_.insert_or_assign(key, value);
    }

    // A copy of the stored value; a default value when absent.
    T getCachedItem(const NodeIDPtr& key) const
    {
        if (!key) {
            return T();
        }
        boost::shared_lock<boost::shared_mutex> lock(mutex_);
        const auto found = map_.find(key);
        return found == map_.end() ? T() : found->second;
    }

    void remove(const NodeIDPtr& key)
    {
        if (!key) {
            return;
        }
        std::lock_guard<boost::shared_mutex> lock(mutex_);
        map_.erase(key);
    }

    bool contains(const NodeIDPtr& key) const
    {
        if (!key) {
            return false;
        }
        boost::shared_lock<boost::shared_mutex> lock(mutex_);
        return map_.find(key) != map_.end();
    }

private:
    std::map<NodeIDPtr, T, NodeIDPtrComparer> map_;
    mutable boost::shared_mutex mutex_;
};
