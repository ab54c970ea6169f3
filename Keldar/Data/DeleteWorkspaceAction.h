#pragma once
// DeleteWorkspaceAction: deletes the action's node when it is a workspace,
// with its list. The workspace file is saved even when the node is not a
// workspace and nothing changed. Client-side only; runs on the caller's
// thread.

#include "Keldar/Data/NodeAction.h"

class DeleteWorkspaceAction : public NodeAction {
public:
    explicit DeleteWorkspaceAction(boost::shared_ptr<Node> node);

    void execute() override;
    std::string name() const override;
    std::string icon() const override;
};
