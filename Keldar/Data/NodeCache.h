#pragma once
// NodeCache: which Node object currently stands for an identity, so that
// everyone who resolves one identity gets the same node while it lives. It
// holds weak references only: no size limit, no expiry, no eviction; an
// entry whose node died stays until decache or flush. Keyed by identity
// value (NodeIDPtrComparer): the key is the copy taken at the first add.
//
// Any thread may call anything. Look-ups share a readers-writer lock, the
// changes (and getNodeIDs) hold it exclusively. The lock is not recursive:
// nothing running under it calls back into the cache.

#include "Keldar/Data/NodeIDCollections.h"

#include <boost/thread/shared_mutex.hpp>
#include <boost/weak_ptr.hpp>

#include <map>

class NodeCache {
public:
    NodeCache();
    NodeCache(const NodeCache&) = delete;
    NodeCache& operator=(const NodeCache&) = delete;

    // The live node of the identity; empty for an empty identity, an unknown
    // one, or one whose node is gone (a DEBUG line then).
    NodePtr getCachedNode(NodeIDPtr id) const;
    // Remembers the node under its identity, replacing an earlier node of an
    // equal identity; an empty pointer is ignored.
    void add(NodePtr node);
    // Forgets the identity; empty or unknown identities are ignored.
    void decache(NodeIDPtr id);
    void flush();
    // One element per entry in key order: the key, or with `current` a fresh
    // copy of the live node's identity (empty for a dead node). The caller's
    // own list.
    NodeIDListPtr getNodeIDs(bool current) const;

private:
    std::map<NodeIDPtr, boost::weak_ptr<Node>, NodeIDPtrComparer> entries_;
    mutable boost::shared_mutex lock_;
};
