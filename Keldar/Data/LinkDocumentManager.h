#pragma once
// LinkDocumentManager: the data store's registry of link-document parsers,
// which turn a URL or a document opened into the program into an action.
// Abstract; the node actions provide the implementation. Any thread may
// call it.

#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

#include <string>

class ActionBase;

class LinkDocumentManager : public Zyr::Component {
public:
    ~LinkDocumentManager() override = default;
    // Whether a registered parser accepts the text.
    virtual bool isLinkDocument(const std::string& text) = 0;
    // The action for the text; empty when none results.
    virtual boost::shared_ptr<ActionBase> parseLinkDocument(const std::string& text) = 0;

    // Whether a web link naming this (lower-case) server host may be opened.
    // On a device never set up and without a data store, the link's server
    // becomes the configured one (saved at once). Otherwise it must be the
    // configured server (or none is configured); a link for another server
    // raises the "Invalid Link" error dialog, without waiting, and answers
    // false. A host that makes no server address answers false.
    static bool validateUniversalLinkHost(const std::string& host);
};

using LinkDocumentManagerPtr = boost::shared_ptr<LinkDocumentManager>;
