#pragma once
// SaveSearchAction: keeps the search behind a search node as a saved search
// under the name the user gives, in the searches menu. Without a search set
// execute throws Zyr::NullPointerException. Runs on the caller's thread.

#include "Keldar/Data/NodeAction.h"

#include <string>

class Search;

class SaveSearchAction : public NodeAction {
public:
    explicit SaveSearchAction(boost::shared_ptr<Node> node);

    void execute() override;
    std::string name() const override;
    std::string icon() const override;

    void setSearchName(const std::string& name) { searchName_ = name; }
    std::string getSearchName() const { return searchName_; }
    void setSearch(const boost::shared_ptr<const Search>& search) { search_ = search; }

private:
    std::string searchName_;
    boost::shared_ptr<const Search> search_;
};
