#pragma once
// EmailHtmlFormatter: the mail page of one parsed message, a fixed XHTML
// head, one EmailField per header line and the body as HTML. Every text of
// the message that goes into a header line is escaped (Html::encode); the
// body is used as OutlookMessageFields::bodyNormalizedAsHtml gives it.

#include <optional>
#include <string>
#include <vector>

namespace Halvik {

class OutlookMessageFields;

// One header line; name and value are HTML already (the caller escapes).
class EmailField {
public:
    std::string name;
    std::string value;

    std::string format() const;
};

class EmailHtmlFormatter {
public:
    // The page's head: document type, html element, meta and style elements,
    // up to and including "</head>".
    static const std::string prefix;
    static const std::string opening;
    static const std::string bodyOpening;
    static const std::string closing;

    explicit EmailHtmlFormatter(const OutlookMessageFields& message);

    std::string format() const;
    // The header lines joined by line feeds.
    std::string formatFields() const;

    // An address link: "<a href='mailto: <address>'><shown></a> ", the shown
    // text the display name or else the address, the address the e-mail
    // address or else the display name; empty when both are absent.
    static std::string formatEmailAddress(const std::optional<std::string>& display,
                                          const std::optional<std::string>& email);

    std::string htmlBody;
    std::vector<EmailField> fields;

private:
    // A line with the name and the text escaped.
    void addField(const std::string& name, const std::string& text);
    // A line whose value is HTML built here.
    void addHtmlField(const std::string& name, const std::string& html);
};

} // namespace Halvik
