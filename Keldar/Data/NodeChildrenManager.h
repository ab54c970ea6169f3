#pragma once
// NodeChildrenManager: the child list of one node, the identities in the
// order the node factory gave them, followed by those added with addChild.
// The list is archived inside the node's archive, so a node read back knows
// its last children before any lister is asked. Always owned by a shared
// pointer (the node's childrenManager slot); a queued background pass holds
// one too.
//
// Staleness: the list is made again when the latest expiry point that the
// class's child listers report is later, in whole milliseconds of the
// monotonic clock, than the point recorded when it was last made. No lock
// covers a staleness test and the regeneration that follows, so two
// synchronous requests may both regenerate; the later replacement stays.
// Background requests are collapsed by a pending counter into at most one
// queued or running pass per manager; a request arriving during a pass
// costs that pass one more staleness test.
//
// Any thread may call anything: the list is guarded by the manager's
// recursive mutex (also while it is archived), the mark and the counter are
// atomics, and callers get copies.

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeID.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/optional/optional.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>

class NodeChildrenManager : public boost::enable_shared_from_this<NodeChildrenManager> {
public:
    // The node whose children these are.
    explicit NodeChildrenManager(NodeIDPtr nodeID);

    // A copy of the list after the regeneration the mode asks for; with
    // RegenerateAsync the list as it was before the background pass.
    NodeIDList getChildren(Node::RegenerateMode mode);
    // A copy of the list as it stands; asks no lister.
    NodeIDList currentChildren() const;
    // Makes a stale list again on the caller's thread and raises
    // NodeEvents::NodeUpdatedChildren. Nothing happens for a class without a
    // lister; every other exception reaches the caller, the mark unchanged.
    void regenerateIfExpired();
    // True when a background pass was posted or one is pending; false when
    // the list is fresh or the class has no lister.
    bool regenerateIfExpiredAsync();
    // Appends the identity unless an equal one is listed; the mark stays.
    void addChild(const NodeIDPtr& child);
    // Whether the listers have made the list at least once.
    bool hasGeneratedChildren() const;
    // Drops the list and its mark, as if the listers had never made it.
    void forget();

    // The child list alone (a std::deque of NodeIDPtr), under the mutex.
    // Defined for the text archives only.
    template <class Archive>
    void serialize(Archive& archive, const unsigned int version);

private:
    // The listers' expiry point in whole milliseconds when it is later than
    // the mark, else none. NodeFactory::NoChildListerForType passes.
    boost::optional<std::int64_t> staleExpiry() const;
    // Replaces the list when it differs; true for every list given, false
    // for a null one.
    bool updateChildren(const NodeIDListPtr& list);
    // One background pass: regenerates until no request arrived meanwhile.
    void regenerateMain();

    const NodeIDPtr nodeID_;
    std::atomic<std::int32_t> pendingRegenerations_{0};
    std::atomic<std::int64_t> expiryMark_{0};
    mutable std::recursive_mutex childrenMutex_;
    NodeIDList children_;
};
