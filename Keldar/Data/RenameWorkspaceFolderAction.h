#pragma once
// RenameWorkspaceFolderAction: gives a workspace folder a new title; after
// execute the action's node is the folder as the node factory returns it
// after the change. Client-side only; runs on the caller's thread.

#include "Keldar/Data/NodeAction.h"
#include "Keldar/Data/Renameable.h"

class RenameWorkspaceFolderAction : public NodeAction, public Renameable {
public:
    explicit RenameWorkspaceFolderAction(boost::shared_ptr<Node> node);

    boost::shared_ptr<Node> getNode() const override { return node_; }
    void execute() override;
    std::string name() const override;
    std::string icon() const override;
    // False when a child of the folder's parent (the folder included) bears
    // the title, or without a server or data store.
    bool nameIsValid(const std::string& name) override;
    void setNewName(const std::string& name) override { newName_ = name; }

private:
    boost::shared_ptr<Node> node_;
    std::string newName_;
};
