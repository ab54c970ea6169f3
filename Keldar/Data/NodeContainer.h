#pragma once
// NodeContainer: a set of nodes in insertion order with a look-up from
// identity to node, stored together in an archive. The map is keyed by the
// identity objects themselves (pointer ownership order), and each key is the
// very object the list holds, so every look-up by value walks the map or the
// list comparing identities; containers stay small. The archive writes the
// map, then the list, whose entries become back-references to the keys, so
// loading restores the sharing.
//
// No lock: an owner that reaches it from several threads guards every call,
// and the list from getAllIDs, with a lock of its own.

#include "Keldar/Data/NodeID.h"

#include <map>

class NodeContainer {
public:
    NodeContainer();

    // The node of the first key, in map order, equal to the identity.
    NodePtr get(const NodeID& id) const;
    // Whether this very node object is held (by address); an empty pointer
    // fails the null-pointer check.
    bool contains(const Node& node) const;
    bool contains(const NodePtr& node) const;
    // By the identity's own shared pointer (boost::bad_weak_ptr without one).
    bool contains(const NodeID& id) const;
    // Whether the list holds an equal identity; an empty pointer fails the
    // null-pointer check unless the list is empty.
    bool contains(const NodeIDPtr& id) const;
    // Adds the node under its own identity object, or replaces the node of a
    // listed equal identity; false when this node object is already held.
    bool push_back(const NodePtr& node);
    // Erases the first equal list entry; the map is untouched.
    void removeFromList(const NodeID& id);
    // Erases the first equal list entry and the first equal map entry.
    void remove(const NodeID& id);
    // Warns on "NodeContainer" when the map and the list differ in size.
    void assertSizesEqual() const;
    void logContents() const;
    // The container's own list, shared: later changes show through it.
    NodeIDListPtr getAllIDs() const { return list_; }

    // Class version 0: the map, then the list. Defined for the text
    // archives only.
    template <class Archive>
    void serialize(Archive& archive, const unsigned int version);

private:
    std::map<NodeIDPtr, NodePtr> map_;
    NodeIDListPtr list_;
};
