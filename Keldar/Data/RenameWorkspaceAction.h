#pragma once
// RenameWorkspaceAction: gives a top-level workspace a new title. It
// announces the rename before anything else, also when it then stops for a
// missing server or data store, and again after the workspace file has
// been written. Client-side only; runs on the caller's thread.

#include "Keldar/Data/NodeAction.h"
#include "Keldar/Data/Renameable.h"

class RenameWorkspaceAction : public NodeAction, public Renameable {
public:
    explicit RenameWorkspaceAction(boost::shared_ptr<Node> node);

    void execute() override;
    std::string name() const override;
    std::string icon() const override;
    // False when another top-level workspace, or this one, bears the title
    // (byte for byte), or without a server or data store.
    bool nameIsValid(const std::string& name) override;
    void setNewName(const std::string& name) override { newName_ = name; }

private:
    std::string newName_;
};
