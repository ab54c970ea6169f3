#pragma once
// AddToWorkspaceAction: puts a node into a workspace or workspace folder,
// saves a search first and adds the saved search instead, or lets the node
// take the place of another entry in every workspace. Client-side only: it
// changes the workspace source (and, for a search, the saved searches) in
// one save batch, so the workspace file is written once when execute ends,
// also by an exception. Made for the node (the node model makes it through
// ActionMaker<AddToWorkspaceAction>), configured, executed on the caller's
// thread and dropped.

#include "Keldar/Data/NodeAction.h"

#include <string>

class NodeID;
class Search;

class AddToWorkspaceAction : public NodeAction {
public:
    explicit AddToWorkspaceAction(boost::shared_ptr<Node> node);

    void execute() override;
    std::string name() const override;
    std::string icon() const override;

    // The workspace or workspace folder that receives the entry; needed by
    // the search and plain paths (Zyr::NullPointerException without it).
    void setWorkspace(const boost::shared_ptr<Node>& workspace) { workspace_ = workspace; }
    void setSearchName(const std::string& name) { searchName_ = name; }
    std::string getSearchName() const { return searchName_; }
    // A search to save and add instead of the node, unless the node already
    // is a saved search.
    void setSearch(const boost::shared_ptr<const Search>& search) { search_ = search; }
    // An entry whose place the node takes in every workspace.
    void setNodeToReplace(const boost::shared_ptr<const NodeID>& id) { nodeToReplace_ = id; }

protected:
    boost::shared_ptr<Node> getWorkspace() const { return workspace_; }

private:
    boost::shared_ptr<Node> workspace_;
    std::string searchName_;
    boost::shared_ptr<const Search> search_;
    boost::shared_ptr<const NodeID> nodeToReplace_;
};
