#pragma once
// AddWorkspaceFolderAction: creates a folder titled with the new name inside
// the action's node (a workspace or workspace folder), asks the user
// interface to select it, then appends it to the parent's list, in one save
// batch. Client-side only; runs on the caller's thread.

#include "Keldar/Data/NodeAction.h"
#include "Keldar/Data/Renameable.h"

class AddWorkspaceFolderAction : public NodeAction, public Renameable {
public:
    explicit AddWorkspaceFolderAction(boost::shared_ptr<Node> node);

    void execute() override;
    std::string name() const override;
    std::string icon() const override;
    // False when a direct child of the action's node bears the title, or
    // without a server or data store.
    bool nameIsValid(const std::string& name) override;
    void setNewName(const std::string& name) override { newName_ = name; }

private:
    std::string newName_;
};
