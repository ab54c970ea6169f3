#pragma once
// ObjectiveDocumentParser: Objective reference files (".obr", any letter
// case, a file path, never a URL), one search term per line, turned into a
// search link of those terms at page 0. Lines end at line feeds; a carriage
// return before one, white space at both ends and empty lines are dropped
// (classic "C" rules, whatever the process locale). A file over 1 MiB or of
// more than 1024 terms gives no action: every term nests the query once
// more. Holds no state: any thread.

#include "Keldar/Server/ExternalLinks/LinkDocumentParser.h"

#include <cstddef>
#include <cstdint>

class ObjectiveDocumentParser : public LinkDocumentParser {
public:
    static const std::string obr;
    static constexpr std::uintmax_t MAX_FILE_BYTES = 1024 * 1024;
    static constexpr std::size_t MAX_TERMS = 1024;

    bool canSupportURI(std::string text) override;
    // Null unless the text names an existing regular file within the limits.
    LinkActionPtr parseLinkDocument(std::string text) override;
};
