#pragma once
// A link action as one line, for the tables of the parser tests: "search
// [a|b] page N", "open PATH page N", "token TOKEN", or "none".

#include "Keldar/Server/ExternalLinks/OpenLinkAction.h"
#include "Keldar/Server/ExternalLinks/SearchLinkAction.h"
#include "Keldar/Server/ExternalLinks/TokenLinkAction.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>

namespace VelmorTest {

inline std::string describeLink(const LinkActionPtr& action)
{
    if (!action) {
        return "none";
    }
    if (const auto search = boost::dynamic_pointer_cast<SearchLinkAction>(action)) {
        return fmt::format("search [{0}] page {1}", fmt::join(search->getTerms(), "|"), search->getPageNumber());
    }
    if (const auto open = boost::dynamic_pointer_cast<OpenLinkAction>(action)) {
        return fmt::format("open {0} page {1}", open->getChannelPath(), open->getPageNumber());
    }
    return "token " + boost::dynamic_pointer_cast<TokenLinkAction>(action)->getToken();
}

} // namespace VelmorTest
