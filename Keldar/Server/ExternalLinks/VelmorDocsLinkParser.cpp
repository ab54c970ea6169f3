/*
 * Turns the program's own links into search, open or token actions. A web link is first rewritten
 * into the "velmordocs:" form, after its server has been accepted, so one piece of code reads both
 * forms. There the URI's host is the word that picks the action, and the path without its leading
 * slash is the argument. An unknown word, a missing path, a refused server or an exception gives a
 * null action.
 */
#include "Keldar/Server/ExternalLinks/VelmorDocsLinkParser.h"

#include "Keldar/Server/ExternalLinks/LinkDocumentManager.h"
#include "Keldar/Server/ExternalLinks/OpenLinkAction.h"
#include "Keldar/Server/ExternalLinks/SearchLinkAction.h"
#include "Keldar/Server/ExternalLinks/TokenLinkAction.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/StringUtil.h"
#include "Ostrum/URI.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/make_shared.hpp>
#include <fmt/format.h>

#include <cstdlib>

namespace {

const char* const kOwnLinkParserChannel = "VelmorDocsLinkParser";
const std::string kOwnScheme = "velmordocs://";

// The text is lowered but the needle is not, so callers must pass it in lower case.
bool ownLinkContainsIgnoringCase(const std::string& text, const std::string& lowerNeedle)
{
    return StringUtil::toLower(text).find(lowerNeedle) != std::string::npos;
}

} // namespace

const std::string& VelmorDocsLinkParser::linkHostPrefix()
{
    static const std::string prefix = [] {
        // A variable set to an empty string counts as unset.
        const char* configured = std::getenv(LINK_HOST_VARIABLE);
        return "https://" + std::string(configured && *configured ? configured : DEFAULT_LINK_HOST) + "/";
    }();
    return prefix;
}

bool VelmorDocsLinkParser::canSupportURI(std::string text)
{
    return ownLinkContainsIgnoringCase(text, kOwnScheme)
           || ownLinkContainsIgnoringCase(text, StringUtil::toLower(linkHostPrefix()));
}

LinkActionPtr VelmorDocsLinkParser::parseLinkDocument(std::string text)
{
    try {
        if (!canSupportURI(text)) {
            return {};
        }
        if (ownLinkContainsIgnoringCase(text, StringUtil::toLower(linkHostPrefix()))) {
            // The first path segment names the server the link is for.
            const Zyr::URI web(text);
            // The path brings its own leading slash, so "https:/" and "/SERVER/open/a.pdf" join
            // into an address whose host is SERVER.
            const Zyr::URI serverLink("https:/" + web.getPathAndQuery());
            // On a first start this check can ask the user and configure the server, so parsing a
            // web link may have lasting effects.
            if (!LinkDocumentManager::validateUniversalLinkHost(StringUtil::toLower(serverLink.getHost()))) {
                return {};
            }
            // The same join makes "/open/a.pdf" into host "open" and path "/a.pdf".
            text = "velmordocs:/" + serverLink.getPathAndQuery();
        }
        const Zyr::URI uri(text);
        std::int32_t page = 0;
        for (const auto& [name, value] : uri.getQueryParameters()) {
            if (name == "page") {
                // With several "page" parameters the last one listed wins.
                page = StringUtil::stringToInt(value);
            }
        }
        const std::string& path = uri.getPath();
        if (path.empty()) {
            return {};
        }
        const std::string argument = path.substr(1);
        const std::string word = StringUtil::toLower(uri.getHost());
        if (word == "search") {
            return boost::make_shared<SearchLinkAction>(std::vector<std::string>{argument}, page);
        }
        if (word == "open") {
            return boost::make_shared<OpenLinkAction>(argument, page);
        }
        if (word == "l") {
            return boost::make_shared<TokenLinkAction>(argument);
        }
        return {};
    } catch (const boost::exception& e) {
        // This handler comes first so that an exception of both kinds is logged with its boost
        // diagnostics.
        ZYR_LOG_EXCEPTION(kOwnLinkParserChannel,
                          fmt::format("boost::exception while attempting to parse velmordocs uri: {0}",
                                      boost::diagnostic_information(e)));
    } catch (const std::exception& e) {
        ZYR_ERROR(kOwnLinkParserChannel, "Unexpected exception while attemping to parse  velmordocs uri: {0}",
                  e.what());
    }
    return {};
}
