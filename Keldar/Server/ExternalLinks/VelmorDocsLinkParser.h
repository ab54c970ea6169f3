#pragma once
// VelmorDocsLinkParser: the program's own links, "velmordocs://WORD/ARG"
// with an optional "page" query parameter (WORD "search", "open" or "l", in
// any case), and their web form on the link host,
// "https://LINKHOST/SERVER/WORD/ARG", which is read as the own link once
// the link document manager accepts SERVER as this program's server.
//
// The link host is the environment's VELMOR_LINK_HOST when set, else the
// project default; it is read once per process.

#include "Keldar/Server/ExternalLinks/LinkDocumentParser.h"

class VelmorDocsLinkParser : public LinkDocumentParser {
public:
    static constexpr const char* LINK_HOST_VARIABLE = "VELMOR_LINK_HOST";
    static constexpr const char* DEFAULT_LINK_HOST = "links.velmordocs.com";

    bool canSupportURI(std::string text) override;
    // Exceptions of the URI parsing or of making the action are logged and
    // give no action.
    LinkActionPtr parseLinkDocument(std::string text) override;

    // "https://" and the link host and "/".
    static const std::string& linkHostPrefix();
};
