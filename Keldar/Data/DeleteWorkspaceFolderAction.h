#pragma once
// DeleteWorkspaceFolderAction: takes the action's folder out of every
// top-level workspace that holds it and deletes it (once per such
// workspace). Client-side only; runs on the caller's thread.

#include "Keldar/Data/NodeAction.h"

class DeleteWorkspaceFolderAction : public NodeAction {
public:
    explicit DeleteWorkspaceFolderAction(boost::shared_ptr<Node> node);

    void execute() override;
    std::string name() const override;
    std::string icon() const override;
};
