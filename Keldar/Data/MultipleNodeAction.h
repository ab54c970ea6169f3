#pragma once
// MultipleNodeAction: a node action over a list of nodes (the base of the
// server actions). Its single node is the list's only node, whichever
// table the caller reaches getNode through.

#include "Keldar/Data/ActionOnMultipleNodes.h"
#include "Keldar/Data/NodeAction.h"

class MultipleNodeAction : public NodeAction, public ActionOnMultipleNodes {
public:
    explicit MultipleNodeAction(NodeList nodes)
        : NodeAction(boost::shared_ptr<Node>()), ActionOnMultipleNodes(std::move(nodes))
    {
    }

    boost::shared_ptr<Node> getNode() const override { return getOnlyNode(); }
};
