#pragma once
// NodeSource: a data-store component that resolves node identities of the
// classes it serves to nodes. The concrete source fills its list of classes
// when it is made; the node factory registers the source for each of them.
// The factory may call getNode from any thread, also re-entrantly.

#include "Keldar/Data/NodeClass.h"

#include <vector>

class NodeSource {
public:
    NodeSource() = default;
    NodeSource(const NodeSource&) = delete;
    NodeSource& operator=(const NodeSource&) = delete;
    virtual ~NodeSource();
    // Empty when the source has no such node; may throw.
    virtual NodePtr getNode(const NodeID& id) = 0;
    // Does nothing unless the source can refresh a node.
    virtual void refreshNode(const NodeID& id);
    // A copy of the served classes.
    virtual std::vector<NodeClass> getNodeSourceClasses();

    // Appends a class, duplicates included. Call it from the constructor:
    // the factory reads the list only when the component is registered.
    void registerAsNodeSource(const NodeClass& nodeClass);

protected:
    std::vector<NodeClass> nodeSourceClasses;
};
