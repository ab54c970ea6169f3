#pragma once
// UnsaveSearchAction: removes the action's saved-search node from the
// searches menu and announces it deleted. Runs on the caller's thread.

#include "Keldar/Data/NodeAction.h"

class Search;

class UnsaveSearchAction : public NodeAction {
public:
    explicit UnsaveSearchAction(boost::shared_ptr<Node> node);

    void execute() override;
    std::string name() const override;
    std::string icon() const override;

    // The node's search, as the action manager sets it; execute reads the
    // node, not this.
    void setSearch(const boost::shared_ptr<const Search>& search) { search_ = search; }

private:
    boost::shared_ptr<const Search> search_;
};
