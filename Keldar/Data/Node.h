#pragma once
// Node: the record of one node identity. So far this holds the class-wide
// notifications; the record itself joins them with the node model.
// The signals are process-wide and synchronous: their slots run on the
// thread that emits them, in connection order, and any thread may emit or
// connect. The matching events go to the event bus for the worker pool.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeViewedAction.h"

#include <boost/signals2/signal.hpp>

#include <string>

class Node;
typedef boost::shared_ptr<Node> NodePtr;

class Node {
public:
    // Index field names (Node.cpp has the full set).
    static const std::wstring FIELD_SORT_ASCENDING;
    static const std::wstring FIELD_SORT_DESCENDING;

    // A node was viewed (NodeID::wasViewed): the identity, how, and a text.
    static boost::signals2::signal<void(NodeIDPtr, NodeViewedAction, std::string)> nodeWasViewed;
    static boost::signals2::signal<void(NodeIDPtr)> nodeInvalidatedChildren;
    static boost::signals2::signal<void(NodeIDPtr)> nodePropertiesUpdated;

    // Emits nodeInvalidatedChildren, then raises NodeEvents::NodeInvalidatedChildren
    // for the worker pool. A notice only: no child list is touched.
    static void sendNodeIDInvalidatedChildren(const NodeIDPtr& id);
    // Emits nodePropertiesUpdated, then raises NodeEvents::NodePropertiesUpdated
    // for the worker pool.
    static void sendNodeIDPropertiesUpdated(const NodeIDPtr& id);
};
