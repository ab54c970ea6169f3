#pragma once
// RenameSavedSearchAction: gives a saved search a new name. Without a server
// it does nothing and logs nothing. Runs on the caller's thread.

#include "Keldar/Data/NodeAction.h"
#include "Keldar/Data/Renameable.h"

class RenameSavedSearchAction : public NodeAction, public Renameable {
public:
    explicit RenameSavedSearchAction(boost::shared_ptr<Node> node);

    void execute() override;
    std::string name() const override;
    std::string icon() const override;
    void setNewName(const std::string& name) override { newName_ = name; }
    // Any name, the empty one included.
    bool nameIsValid(const std::string&) override { return true; }

private:
    std::string newName_;
};
