/*
 * Holds an ordered set of link parsers and offers a text to each in turn, and separately decides
 * whether a web link may use the server it names. Testing a text only asks the parsers, while
 * parsing also stores the resulting action under a mutex. The host check is static and shares
 * nothing with the parsers: it works on the application's server configuration, and in its
 * first-start branch it can replace and save that configuration.
 */
#include "Keldar/Server/ExternalLinks/LinkDocumentManager.h"

#include "Keldar/Application.h"
#include "Keldar/ClientConfig.h"
#include "Keldar/Interface/Dialogs.h"
#include "Keldar/Server/ExternalLinks/HPTRIMDocumentParser.h"
#include "Keldar/Server/ExternalLinks/ObjectiveDocumentParser.h"
#include "Keldar/Server/ExternalLinks/VelmorDocsLinkParser.h"
#include "Keldar/ServerConfig.h"
#include "Ostrum/ServerAddress.h"
#include "Ostrum/StringUtil.h"
#include "Ostrum/URI.h"

#include <boost/make_shared.hpp>

namespace {

// The longest host name DNS allows.
constexpr std::size_t kMaxLinkHostBytes = 253;

// Letters, digits, "-" and "." only: a host name or an IPv4 literal, never
// user information, a port, a path or anything else that would change
// which server the address names.
bool isPlainLinkHost(const std::string& host)
{
    // Length is counted in bytes: 253 passes, 254 is refused.
    if (host.empty() || host.size() > kMaxLinkHostBytes) {
        return false;
    }
    // The ranges are spelled out, so the process locale has no say, and a byte outside ASCII
    // matches none of them. "docs:8443" fails at the colon, "a@b" at the at sign.
    for (const char c : host) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

std::vector<boost::shared_ptr<LinkDocumentParser>> makeLinkParsers()
{
    // The order matters, because parsing stops at the first parser that accepts a text.
    return {boost::make_shared<VelmorDocsLinkParser>(), boost::make_shared<ObjectiveDocumentParser>(),
            boost::make_shared<HPTRIMDocumentParser>()};
}

} // namespace

LinkDocumentManager::LinkDocumentManager() : parsers_(makeLinkParsers()) {}

LinkDocumentManager::~LinkDocumentManager() = default;

bool LinkDocumentManager::isLinkDocument(const std::string& text)
{
    // No lock is needed here: the vector is const and lastAction_ is not touched.
    for (const boost::shared_ptr<LinkDocumentParser>& parser : parsers_) {
        if (parser->canSupportURI(text)) {
            return true;
        }
    }
    return false;
}

LinkActionPtr LinkDocumentManager::parseLinkDocument(const std::string& text)
{
    std::lock_guard<std::mutex> lock(parseMutex_);
    // Cleared first, so a text that no parser accepts, or a parser that throws, leaves no action
    // from an earlier link behind.
    lastAction_.reset();
    for (const boost::shared_ptr<LinkDocumentParser>& parser : parsers_) {
        if (parser->canSupportURI(text)) {
            lastAction_ = parser->parseLinkDocument(text);
            // The first accepting parser settles the matter even when its action is empty; later
            // ones are not tried.
            break;
        }
    }
    // The returned pointer is copied before the lock is released, so a parse on another thread
    // cannot swap it first.
    return lastAction_;
}

bool LinkDocumentManager::validateUniversalLinkHost(const std::string& host)
{
    const std::string lowerHost = StringUtil::toLower(host);
    if (!isPlainLinkHost(lowerHost)) {
        return false;
    }
    Application& app = *getApp();
    // Only a first run without an open data store skips this branch and reaches the question
    // below; in all other cases a link cannot change the server.
    if (!ClientConfig::isFirstRun() || app.isDataStoreAvailable()) {
        const ServerConfigPtr config = app.getCurrentServerConfig();
        if (!config) {
            return true;
        }
        const boost::shared_ptr<ServerAddress> address = config->getServerAddress();
        if (!address) {
            return true;
        }
        const Zyr::URI link("https://" + lowerHost);
        if (link != address->getURI()) {
            app.showDialogErrorMessage("Invalid Link", "The link is for the server " + link.toString()
                                                           + ", whereas this app is configured for "
                                                           + address->toString());
            return false;
        }
        return true;
    }
    // A link anyone can send must not choose where the next login, with
    // its password, goes: the user decides.
    const std::string serverUrl = "https://" + lowerHost;
    // Built before the question, so a host that yields no address is refused without troubling the
    // user.
    const boost::shared_ptr<ServerAddress> address = ServerAddress::make(serverUrl);
    if (!address) {
        return false;
    }
    if (app.showDialog(true, "The link is for the server " + serverUrl + ". Do you want to use this server?",
                       "Open Link", Dialogs::DialogButtons::YesNo, Dialogs::DialogStyle::Question)
        != Dialogs::DialogResult::Yes) {
        return false;
    }
    const ServerConfigPtr config = ServerConfig::make(address);
    const boost::shared_ptr<ClientConfig> clientConfig = app.getClientConfig();
    // Both objects are checked before anything is set, so a failure here leaves the current server
    // as it was, even after a Yes.
    if (!config || !clientConfig) {
        return false;
    }
    clientConfig->setCurrentServerConfig(config, true);
    clientConfig->save();
    return true;
}
