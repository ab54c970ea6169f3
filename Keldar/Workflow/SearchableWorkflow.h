#pragma once
// SearchableWorkflow: a BrowseWorkflow that can search and show search
// results, and keeps the term of the last search run through it. The term
// is not guarded: searches come from one thread at a time.

#include "Keldar/Workflow/BrowseWorkflow.h"

#include <string>

class SearchableWorkflow : public BrowseWorkflow {
public:
    ~SearchableWorkflow() override = default;

    // Searches below the node.
    virtual void performSearch(const std::wstring& query, boost::shared_ptr<Node> context) = 0;
    // Searches everything.
    virtual void performSearch(const std::wstring& query) = 0;
    virtual void handleSearchResultsDisplay(const NodeID& searchId, boost::shared_ptr<Node> context) = 0;
    virtual void handleSearchResultsDisplay(const NodeID& searchId) = 0;

    // Empty until the first search or setSearchTerm.
    std::wstring getSearchTerm() const { return searchTerm; }

protected:
    std::wstring searchTerm;
};
