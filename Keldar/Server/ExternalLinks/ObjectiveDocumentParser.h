#pragma once
// ObjectiveDocumentParser: Objective reference files (".obr", any letter
// case, a file path, never a URL), one search term per line, turned into a
// search link of those terms at page 0. Lines end at line feeds; a carriage
// return before one, white space at both ends and empty lines are dropped
// (classic "C" rules, whatever the process locale). A file over the
// reference-file limits (1 MiB, 1024 terms) gives no action. Holds no
// state: any thread.

#include "Keldar/Server/ExternalLinks/LinkDocumentParser.h"

class ObjectiveDocumentParser : public LinkDocumentParser {
public:
    static const std::string obr;

    bool canSupportURI(std::string text) override;
    // Null unless the text names an existing regular file within the limits.
    LinkActionPtr parseLinkDocument(std::string text) override;
};
