#pragma once
// RemoveFavouriteAction: Clears the node's favourite mark. The mark is user metadata kept on the device only:
// execute stores it through the node (which re-indexes it) on the caller's
// thread and tells the lists that show the mark; nothing goes to the
// server. Without a node execute throws Zyr::NullPointerException.

#include "Keldar/Data/NodeAction.h"

class NodeIndex;

class RemoveFavouriteAction : public NodeAction {
public:
    explicit RemoveFavouriteAction(boost::shared_ptr<Node> node);
    void execute() override;
    std::string name() const override;
    std::string icon() const override;
    // Set through the C interface; nothing reads it.
    void setNodeIndex(boost::shared_ptr<NodeIndex> index) { nodeIndex_ = std::move(index); }

private:
    boost::shared_ptr<NodeIndex> nodeIndex_;
};
