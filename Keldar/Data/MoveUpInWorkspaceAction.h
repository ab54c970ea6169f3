#pragma once
// MoveUpInWorkspaceAction: the move one level up; the caller sets the
// entry's parent as the source and that parent's parent as the target.

#include "Keldar/Data/MoveIntoWorkspaceFolderAction.h"

class MoveUpInWorkspaceAction : public MoveIntoWorkspaceFolderAction {
public:
    using MoveIntoWorkspaceFolderAction::MoveIntoWorkspaceFolderAction;

    std::string name() const override;
    std::string icon() const override;
};
