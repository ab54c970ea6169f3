/*
 * Builds the HTML page of a parsed message and chooses which of its bodies to show. The
 * constructor takes the body from bodyNormalizedAsHtml and then queues the header lines in display
 * order; format joins both with the fixed page parts. On the way, references to embedded pictures
 * are rewritten to attachment file names. Failures of the regex engine are logged and lead to a
 * plainer result, so the page is still made.
 */
#include "Halvik/Platform/FileFormats/Outlook/EmailHtmlFormatter.h"

#include "Halvik/Platform/FileFormats/Outlook/OutlookFields.h"
#include "Halvik/Platform/FileFormats/Outlook/SimpleRTF2HTMLConverter.h"
#include "Halvik/Util/Html.h"
#include "Halvik/Util/Log.h"
#include "Halvik/Util/Regex.h"
#include "Halvik/Util/StringExtensions.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace Halvik {

namespace {

// Recipients whose type is in types become links, in message order; null entries are skipped. The
// result is HTML, so it has to go through addHtmlField.
std::string formatterLinks(const OutlookMessageFields& message, std::initializer_list<OutlookRecipientType> types)
{
    std::string out;
    bool first = true;
    for (const auto& recipient : message.recipients) {
        if (!recipient || std::find(types.begin(), types.end(), recipient->type) == types.end())
            continue;
        if (!first)
            out += ' ';
        out += EmailHtmlFormatter::formatEmailAddress(recipient->name, recipient->email);
        first = false;
    }
    return out;
}

// Compiled once; null when the engine refuses the pattern.
const std::shared_ptr<Regex>& formatterCidPattern()
{
    // The static keeps a failed compile as null too, so the error is logged once and later calls
    // get the null at once.
    static const std::shared_ptr<Regex> pattern = []() -> std::shared_ptr<Regex> {
        try {
            return Regex::compile(R"(src=[',"]cid:([^"']*)[',"])");
        } catch (const RegexError&) {
            Log::error("Content-id pattern did not compile", std::current_exception());
            return nullptr;
        }
    }();
    return pattern;
}

} // namespace

// The style rules select the page, field, name and value elements and the bodyHolder class that
// opening, bodyOpening and EmailField::format write; a name changed in one place must change in
// the others.
const std::string EmailHtmlFormatter::prefix =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\" xml:lang=\"en\">\n"
    "<head>\n"
    "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\n"
    "    <meta name=\"viewport\" content=\"minimum-scale=1.0,width=device-width,initial-scale=1.0\" />\n"
    "    <style type=\"text/css\">\n"
    "        body {\n"
    "            font-family: -apple-system,BlinkMacSystemFont,Roboto,Helvetica,Arial,Sans-serif;\n"
    "            padding: 8px;\n"
    "            color: #000000;\n"
    "            font-size: 15px;\n"
    "            display: flex;\n"
    "            flex-direction: column;\n"
    "            word-break: break-word;\n"
    "        }\n"
    "        page {\n"
    "            max-width: 900px;\n"
    "            width: 100%;\n"
    "            margin: auto;\n"
    "        }\n"
    "        .bodyHolder {\n"
    "            padding-top: 16px;\n"
    "        }\n"
    "        .bodyHolder pre {\n"
    "            white-space: pre-line;\n"
    "        }\n"
    "        field {\n"
    "            display: flex;\n"
    "            padding-bottom: 10px;\n"
    "        }\n"
    "        field:not(:last-child) {\n"
    "            border-bottom: solid 0.5px #cccccc;\n"
    "            margin-bottom: 10px;\n"
    "        }\n"
    "        field name {\n"
    "            flex-basis: 19%;\n"
    "            white-space: nowrap;\n"
    "            text-overflow: ellipsis;\n"
    "            overflow: hidden;\n"
    "            color: #cccccc;\n"
    "        }\n"
    "        field value {\n"
    "            min-height: 16px;\n"
    "        }\n"
    "        field value a {\n"
    "            color: #00adef;\n"
    "            text-decoration: none;\n"
    "        }\n"
    "    </style>\n"
    "</head>";
const std::string EmailHtmlFormatter::opening = "<body>\n    <page>\n        ";
const std::string EmailHtmlFormatter::bodyOpening = "\n\t\t<div class=\"bodyHolder\">\n            ";
// Closes, in this order, the div from bodyOpening and then the page and body elements from opening
// and the html element from prefix.
const std::string EmailHtmlFormatter::closing = "\n\t\t</div>\n    </page>\n</body>\n</html>";

std::string EmailField::format() const
{
    return "<field><name>" + name + "</name><value>" + value + "</value></field>";
}

EmailHtmlFormatter::EmailHtmlFormatter(const OutlookMessageFields& message)
    : htmlBody(message.bodyNormalizedAsHtml())
{
    using T = OutlookRecipientType;
    // The order of these calls is the order of the lines on the page. Links are HTML already and
    // would show as markup if they went through addField, which escapes its text.
    addHtmlField("From", formatEmailAddress(message.fromName, message.fromEmail));
    // Without a submit time the line is left out, whereas the other header lines appear even when
    // their value is empty.
    if (message.clientSubmitTime)
        addField("Sent", *message.clientSubmitTime);
    // Recipients of unknown type are listed under To, so they still show up on the page.
    addHtmlField("To", formatterLinks(message, {T::Unknown, T::To}));
    addHtmlField("CC", formatterLinks(message, {T::Cc}));
    // An empty but present subject counts as present, so the normalized subject stands in just
    // when subject is absent.
    addField("Subject", message.subject.value_or(message.normalizedSubject.value_or("")));
}

std::string EmailHtmlFormatter::format() const
{
    return prefix + opening + formatFields() + bodyOpening + htmlBody + closing;
}

std::string EmailHtmlFormatter::formatFields() const
{
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += '\n';
        out += fields[i].format();
    }
    return out;
}

std::string EmailHtmlFormatter::formatEmailAddress(const std::optional<std::string>& display,
                                                   const std::optional<std::string>& email)
{
    if (!display && !email)
        return {};
    // Either text can stand in for the other: with the display name "Ann" and no e-mail address,
    // "Ann" is both the link's text and its target. The test above ensures that one of them
    // exists.
    const std::string& shown = display ? *display : *email;
    const std::string& address = email ? *email : *display;
    return "<a href='mailto: " + Html::encode(address) + "'>" + Html::encode(shown) + "</a> ";
}

void EmailHtmlFormatter::addField(const std::string& name, const std::string& text)
{
    fields.push_back({Html::encode(name), Html::encode(text)});
}

void EmailHtmlFormatter::addHtmlField(const std::string& name, const std::string& html)
{
    fields.push_back({Html::encode(name), html});
}

std::string OutlookMessageFields::formatAsHtml() const
{
    return EmailHtmlFormatter(*this).format();
}

std::string OutlookMessageFields::bodyNormalizedAsHtml() const
{
    // An HTML body counting 10 characters or fewer is passed over in favour of the RTF or the
    // plain text; 11 is enough to be used.
    if (bodyHTML && StringExtensions::countCharacters(*bodyHTML) > 10)
        return replaceCidReferences(*bodyHTML);
    // RTF is converted only when it carries the \fromhtml mark, meaning that it wraps HTML. If the
    // conversion throws a RegexError, control falls through to the plain text.
    if (bodyRTF && bodyRTF->find("\\fromhtml") != std::string::npos) {
        try {
            return replaceCidReferences(SimpleRTF2HTMLConverter().rtf2html(*bodyRTF));
        } catch (const RegexError&) {
            Log::error("Failed to convert RTF body to HTML", std::current_exception());
        }
    }
    // The pre element together with the pre-line style in prefix keeps the text's line breaks; a
    // missing text gives an empty element.
    return "<pre>" + Html::encode(bodyText.value_or("")) + "</pre>";
}

std::string OutlookMessageFields::replaceCidReferences(const std::string& html) const
{
    const std::shared_ptr<Regex>& pattern = formatterCidPattern();
    if (!pattern)
        return html;
    // Called once for each match. With an attachment whose contentId is "img1" and whose long name
    // is "a.png", src="cid:img1" becomes src='a.png'.
    const auto rewrite = [this](const RegexMatch& match) {
        const auto groups = match.groups();
        const std::string id = groups.size() > 1 ? groups[1]->text() : std::string();
        for (const auto& attachment : attachments) {
            if (!attachment || attachment->contentId != id)
                continue;
            if (attachment->longFilename)
                return "src='" + Html::encode(*attachment->longFilename) + "'";
            // The first attachment with the id decides. If it has no long file name the search
            // ends and the reference is returned as it was.
            break;
        }
        return match.text();
    };
    try {
        return pattern->replaceMatches(html, rewrite);
    } catch (const RegexError&) {
        // The engine gave up (its backtracking stack on a huge body): the
        // references stay as they were, like those without an attachment.
        Log::warning("Content-id references left unchanged", std::current_exception());
        return html;
    }
}

} // namespace Halvik
