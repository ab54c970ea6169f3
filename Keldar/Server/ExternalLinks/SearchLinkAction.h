#pragma once
// SearchLinkAction: a link that searches the local index (and the server)
// for its terms, each one query text, and opens what it finds at the page
// given (0: no particular page).

#include "Keldar/Server/ExternalLinks/LinkAction.h"

#include <cstdint>
#include <string>
#include <vector>

class SearchLinkAction : public LinkAction {
public:
    SearchLinkAction(const std::string& term, std::int32_t pageNumber) : SearchLinkAction(std::vector<std::string>{term}, pageNumber) {}
    SearchLinkAction(std::vector<std::string> terms, std::int32_t pageNumber)
        : pageNumber_(pageNumber), terms_(std::move(terms))
    {
    }

    std::int32_t getPageNumber() const { return pageNumber_; }
    const std::vector<std::string>& getTerms() const { return terms_; }

private:
    std::int32_t pageNumber_;
    std::vector<std::string> terms_;
};

// Makes a search link from its terms and page.
using SearchLinkActionMaker = LinkActionMaker<SearchLinkAction, std::vector<std::string>, std::int32_t>;
