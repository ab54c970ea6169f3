#pragma once
// NodeChildrenManager: the child list of one node, the identities in the
// order the node factory gave them, followed by those added with addChild.
// The list is archived inside the node's archive, so a node read back knows
// its last children before any lister is asked. Always owned by a shared
// pointer (the node's childrenManager slot). Any thread may call anything:
// the list is guarded by the manager's recursive mutex (also while it is
// archived), and callers get copies.

#include "Keldar/Data/NodeID.h"

#include <boost/enable_shared_from_this.hpp>

#include <mutex>

class NodeChildrenManager : public boost::enable_shared_from_this<NodeChildrenManager> {
public:
    // The node whose children these are.
    explicit NodeChildrenManager(NodeIDPtr nodeID);

    // A copy of the list as it stands; asks no lister.
    NodeIDList currentChildren() const;
    // Appends the identity unless an equal one is listed.
    void addChild(const NodeIDPtr& child);

    // The child list alone (a std::deque of NodeIDPtr), under the mutex.
    // Defined for the text archives only.
    template <class Archive>
    void serialize(Archive& archive, const unsigned int version);

private:
    const NodeIDPtr nodeID_;
    mutable std::recursive_mutex childrenMutex_;
    NodeIDList children_;
};
