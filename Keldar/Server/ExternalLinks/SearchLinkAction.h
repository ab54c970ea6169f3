#pragma once
// SearchLinkAction: a link that searches the local index for its terms,
// each one query text over "channelSpecificId" (the terms OR-ed), and opens
// the single hit, or else the Search node that lists the hits, at the page
// given (0: no particular page). Text that does not parse as a query, or
// nests parentheses more than 32 deep, is searched as its escaped literal.
// Values of "metadata." fields are lower-cased, as the index keeps them.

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

    // False without terms, without a data store, or when nothing resolves;
    // failures are logged on "SearchLinkAction".
    bool execute() override;

    // The OR of the terms' queries, null without terms. Its nesting stays
    // flat up to Lucene's clause limit (1024) whatever the number of terms.
    static boost::shared_ptr<Lucene::Query> makeQuery(const std::vector<std::string>& terms);

    std::int32_t getPageNumber() const { return pageNumber_; }
    const std::vector<std::string>& getTerms() const { return terms_; }

private:
    std::int32_t pageNumber_;
    std::vector<std::string> terms_;
};
