#pragma once
// RenameNotebookAction: gives a notebook a new title and the matching upload
// file name (the title and ".note.html"), writes the node's record to the
// local document store so the title survives the next start, and tells each
// workspace list that shows the notebook, then the node's own subscribers.
// Its data file keeps its name; nothing goes to the server. Runs on the
// caller's thread.

#include "Keldar/Data/NodeAction.h"
#include "Keldar/Data/Renameable.h"

class RenameNotebookAction : public NodeAction, public Renameable {
public:
    explicit RenameNotebookAction(boost::shared_ptr<Node> node);

    void execute() override;
    std::string name() const override;
    std::string icon() const override;
    void setNewName(const std::string& name) override { newName_ = name; }
    // Any name, the empty one included.
    bool nameIsValid(const std::string&) override { return true; }

private:
    std::string newName_;
};
