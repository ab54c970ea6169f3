#pragma once
// MoveIntoWorkspaceFolderAction: moves the action's node from one workspace
// or folder to another: appended to the target first, then the first equal
// entry of the source taken out, so a move within one folder puts the entry
// last; a moved folder's recorded parent follows. Both ends must be set
// before execute (a missing source is found after the entry was added).
// Client-side only; runs on the caller's thread.

#include "Keldar/Data/NodeAction.h"

class MoveIntoWorkspaceFolderAction : public NodeAction {
public:
    explicit MoveIntoWorkspaceFolderAction(boost::shared_ptr<Node> node);

    void execute() override;
    std::string name() const override;
    std::string icon() const override;

    void setMoveFromNode(const boost::shared_ptr<Node>& node) { moveFromNode_ = node; }
    void setMoveIntoNode(const boost::shared_ptr<Node>& node) { moveIntoNode_ = node; }

private:
    boost::shared_ptr<Node> moveFromNode_;
    boost::shared_ptr<Node> moveIntoNode_;
};
