#pragma once
// NodeActionManager: the data store's register of the actions the user can
// take on nodes: which actions a node or a selection offers in a given
// place of the user interface, in the order they are offered. Not a node
// source. Any thread may call it.

#include "Keldar/Data/ActionOnMultipleNodes.h"
#include "Keldar/Data/LogicalUserInterfaceElement.h"
#include "Keldar/Data/NodeAction.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class NodeActionManager : public Zyr::Component {
public:
    // The actions of one node (none for an empty one).
    virtual NodeActionList getActionsForNode(boost::shared_ptr<Node> node, LogicalUserInterfaceElement element) = 0;
    virtual NodeActionList getActionsForNodes(NodeList nodes, LogicalUserInterfaceElement element) = 0;
    ~NodeActionManager() override = default;
};

using NodeActionManagerPtr = boost::shared_ptr<NodeActionManager>;
