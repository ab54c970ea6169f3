#pragma once
// RemoveFromWorkspaceAction: takes the action's node out of one workspace
// (the first occurrence, depth first); a workspace folder goes away with
// its list, and a saved search is announced deleted though it stays among
// the saved searches. Client-side only; runs on the caller's thread.

#include "Keldar/Data/NodeAction.h"

class RemoveFromWorkspaceAction : public NodeAction {
public:
    explicit RemoveFromWorkspaceAction(boost::shared_ptr<Node> node);

    void execute() override;
    std::string name() const override;
    std::string icon() const override;

    // The workspace (or folder) searched; must be set before execute.
    void setRemoveFromNode(const boost::shared_ptr<Node>& node) { removeFromNode_ = node; }
    boost::shared_ptr<Node> getRemoveFromNode() const { return removeFromNode_; }

private:
    boost::shared_ptr<Node> removeFromNode_;
};
