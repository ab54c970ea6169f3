#pragma once
// HPTRIMDocumentParser: HP TRIM record links ("trim://RECORD...") and HP
// TRIM reference files (".tr5", one "URI=" line per record), both turned
// into a search link: a record link searches its record text lower-cased
// as "descriptionLower:", a reference file searches each record number.

#include "Keldar/Server/ExternalLinks/LinkDocumentParser.h"

class HPTRIMDocumentParser : public LinkDocumentParser {
public:
    // The extension of HP TRIM reference files.
    static const std::string tr5;

    bool canSupportURI(std::string text) override;
    // Exceptions of reading the file or of making the action are logged
    // and give no action.
    LinkActionPtr parseLinkDocument(std::string text) override;
};
