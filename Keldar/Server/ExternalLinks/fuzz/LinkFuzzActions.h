#pragma once
// Link actions that only hold what the parsers gave them, installed once,
// so the link-parser entry points reach the end of every parse.
#include "Keldar/Server/ExternalLinks/OpenLinkAction.h"
#include "Keldar/Server/ExternalLinks/SearchLinkAction.h"
#include "Keldar/Server/ExternalLinks/TokenLinkAction.h"

#include <boost/make_shared.hpp>

namespace VelmorFuzz {

template <class Base>
class HeldLinkAction : public Base {
public:
    using Base::Base;
    bool execute() override { return false; }
    void executeWhenLoggedIn() override {}
};

inline void installHeldLinkActions()
{
    static const bool installed = [] {
        SearchLinkActionMaker::install([](std::vector<std::string> terms, std::int32_t page) {
            return boost::make_shared<HeldLinkAction<SearchLinkAction>>(std::move(terms), page);
        });
        OpenLinkActionMaker::install([](std::string path, std::int32_t page) {
            return boost::make_shared<HeldLinkAction<OpenLinkAction>>(std::move(path), page);
        });
        TokenLinkActionMaker::install(
            [](std::string token) { return boost::make_shared<HeldLinkAction<TokenLinkAction>>(std::move(token)); });
        return true;
    }();
    (void)installed;
}

} // namespace VelmorFuzz
