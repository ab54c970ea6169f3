#pragma once
// LinkDocumentParser: turns a text that reached the program from outside
// (an address, a file path) into a link action. parseLinkDocument checks
// canSupportURI itself, so it may be called directly; an empty result
// means the text yields no action. Parsers hold no state: any thread.

#include "Keldar/Server/ExternalLinks/LinkAction.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class LinkDocumentParser {
public:
    // The limits of a reference file (a file that reached the program from
    // outside and lists search terms): larger ones, or ones of more terms,
    // give no action.
    static constexpr std::uintmax_t MAX_FILE_BYTES = 1024 * 1024;
    static constexpr std::size_t MAX_TERMS = 1024;
    // A reference names records by short ids; the query parser's cost grows
    // with a term's length, so a file with a longer term gives no action.
    static constexpr std::size_t MAX_TERM_BYTES = 1024;

    virtual ~LinkDocumentParser() = default;
    virtual bool canSupportURI(std::string text) = 0;
    virtual LinkActionPtr parseLinkDocument(std::string text) = 0;
    // Whether the text contains "://" anywhere.
    virtual bool isURI(std::string text) { return text.find("://") != std::string::npos; }

protected:
    // The bytes of the reference file at the path: none when it is no
    // regular file or larger than MAX_FILE_BYTES (a WARN on the channel).
    static std::optional<std::string> readReferenceFile(const std::string& path, const char* channel);
    // Whether that many terms are over MAX_TERMS (a WARN on the channel).
    static bool tooManyTerms(std::size_t count, const std::string& path, const char* channel);
    // Whether a term is over MAX_TERM_BYTES (a WARN on the channel).
    static bool termTooLong(const std::vector<std::string>& terms, const std::string& path, const char* channel);
};
