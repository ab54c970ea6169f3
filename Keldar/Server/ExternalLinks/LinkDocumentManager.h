#pragma once
// LinkDocumentManager: the data store's link-document parsers, in the fixed
// order own links, Objective reference files, HP TRIM links and files. The
// first parser that accepts a text makes its action, which the manager
// keeps as the last action until the next parse. isLinkDocument may run on
// any thread; parses are serialised, so any thread may parse too.

#include "Keldar/Server/ExternalLinks/LinkAction.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

#include <mutex>
#include <string>
#include <vector>

class LinkDocumentParser;

class LinkDocumentManager : public Zyr::Component {
public:
    LinkDocumentManager();
    ~LinkDocumentManager() override;

    // Whether a parser accepts the text; parses nothing.
    virtual bool isLinkDocument(const std::string& text);
    // The first accepting parser's action (empty when it gives none, or when
    // no parser accepts); it replaces the last action.
    virtual LinkActionPtr parseLinkDocument(const std::string& text);

    // Whether a web link naming this server host may be opened. The host
    // must be a plain host name or IPv4 literal (letters, digits, "-" and
    // ".", at most 253 bytes), else false without a dialog. On a device set
    // up before, or with a data store open, it must name the configured
    // server (or none is configured); another server raises the "Invalid
    // Link" error dialog, without waiting, and answers false. On a first
    // start the user is asked, modally, whether to use that server: only
    // Yes makes it the current server (saved and announced) and answers
    // true. Never call it from a thread the user interface needs to answer.
    static bool validateUniversalLinkHost(const std::string& host);

private:
    const std::vector<boost::shared_ptr<LinkDocumentParser>> parsers_;
    std::mutex parseMutex_;
    LinkActionPtr lastAction_;
};

using LinkDocumentManagerPtr = boost::shared_ptr<LinkDocumentManager>;
