#pragma once
// SearchableWorkflow: a BrowseWorkflow that can search and show search
// results, and keeps the term of the last search run through it. The C
// interface may call from any thread, so the term sits behind a small lock
// of its own (a search itself is not serialised by it).

#include "Keldar/Workflow/BrowseWorkflow.h"

#include <mutex>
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
    std::wstring getSearchTerm() const
    {
        std::lock_guard<std::mutex> lock(searchTermMutex_);
        return searchTerm;
    }

protected:
    void storeSearchTerm(std::wstring term)
    {
        std::lock_guard<std::mutex> lock(searchTermMutex_);
        searchTerm = std::move(term);
    }

private:
    mutable std::mutex searchTermMutex_;
    std::wstring searchTerm;
};
