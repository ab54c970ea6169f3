#pragma once
// LinkDocumentParser: turns a text that reached the program from outside
// (an address, a file path) into a link action. parseLinkDocument checks
// canSupportURI itself, so it may be called directly; an empty result
// means the text yields no action. Parsers hold no state: any thread.

#include "Keldar/Server/ExternalLinks/LinkAction.h"

#include <string>

class LinkDocumentParser {
public:
    virtual ~LinkDocumentParser() = default;
    virtual bool canSupportURI(std::string text) = 0;
    virtual LinkActionPtr parseLinkDocument(std::string text) = 0;
    // Whether the text contains "://" anywhere.
    virtual bool isURI(std::string text) { return text.find("://") != std::string::npos; }
};
