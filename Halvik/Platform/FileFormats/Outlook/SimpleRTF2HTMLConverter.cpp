/*
 * Recovers HTML from an RTF body by passing one string through a chain of text rewrites. rtf2html
 * cuts out the HTML section, decodes the hex escapes, unwraps or drops RTF groups, removes the
 * remaining control words and line breaks, and trims to the outermost tags. Each step takes the
 * previous step's output, and the order matters, since later patterns would delete what earlier
 * ones still need. The compiled patterns are the only shared state.
 */
#include "Halvik/Platform/FileFormats/Outlook/SimpleRTF2HTMLConverter.h"

#include "Halvik/Platform/FileFormats/Outlook/DataStream.h"
#include "Halvik/Platform/FileFormats/Outlook/OutlookFields.h"
#include "Halvik/Util/Regex.h"

#include <memory>
#include <utility>
#include <vector>

namespace Halvik {

namespace {

struct ConverterRewrite {
    std::shared_ptr<Regex> regex;
    std::string replacement;
};

struct ConverterPatterns {
    std::shared_ptr<Regex> hex;
    std::vector<ConverterRewrite> special;
    std::vector<ConverterRewrite> control;
    std::vector<ConverterRewrite> lineBreaks;
};

std::vector<ConverterRewrite> converterCompile(std::initializer_list<std::pair<const char*, const char*>> table)
{
    std::vector<ConverterRewrite> out;
    for (const auto& [pattern, replacement] : table)
        out.push_back({Regex::compile(pattern, SimpleRTF2HTMLConverter::matchTimeLimit), replacement});
    return out;
}

// Compiled on first use and shared: a compiled Regex is immutable. A pattern
// that fails to compile throws here, and the next call tries again.
const ConverterPatterns& converterPatterns()
{
    // Order within a list matters. The htmltag rule that keeps a tag, turning {\*\htmltag64 <p>}
    // into <p>, runs before the one that drops the whole group. Bare braces go before \{ and \}
    // are unescaped, or the literal braces would go too. \par becomes a newline before the
    // catch-all \\\S+ runs: in \b\parText that newline ends the match for \b, so Text survives,
    // and lineBreaks removes the newline later.
    static const ConverterPatterns patterns{
        Regex::compile(R"(\\'(..))", SimpleRTF2HTMLConverter::matchTimeLimit),
        converterCompile({
            {R"(\{\\S+ [^\s\\}]*\})", ""},
            {R"(\{HYPERLINK[^\}]*\})", ""},
            {R"(\{\\pntext[^\}]*\})", ""},
            {R"(\{\\f\d+[^\}]*\})", ""},
            {R"(\{\\\*\\htmltag\d+[^\}<]+(<.+?>)\})", "$1"},
            {R"(\{\\\*\\htmltag\d+[^\}<]+\})", ""},
            {R"(([^\\])\}+)", "$1"},
            {R"(([^\\])\{+)", "$1"},
            {R"(\\\})", "}"},
            {R"(\\\{)", "{"},
        }),
        converterCompile({
            {R"(\\pard*)", "\n"},
            {R"(\\tab)", "\t"},
            {R"(\\\*\\\S+)", ""},
            {R"(\\\S+)", ""},
        }),
        converterCompile({
            {R"(( <br/> ( <br/> )+))", " <br/> "},
            {R"([\n\r]+)", ""},
        }),
    };
    return patterns;
}

std::string converterApply(std::string text, const std::vector<ConverterRewrite>& rewrites)
{
    // Each rewrite searches the result of the one before it, so the order of the table is the
    // order of effect.
    for (const ConverterRewrite& rewrite : rewrites)
        text = rewrite.regex->replaceAll(text, rewrite.replacement);
    return text;
}

int converterHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string SimpleRTF2HTMLConverter::rtf2html(const std::string& rtf) const
{
    std::string text = fetchHtmlSection(rtf);
    text = replaceHexSequences(text);
    text = replaceSpecialSequences(text);
    text = replaceRemainingControlSequences(text);
    text = replaceLineBreaks(text);
    return trimToOutsideTag(text);
}

std::string SimpleRTF2HTMLConverter::fetchHtmlSection(const std::string& text)
{
    // Only ASCII letters are lowered: the tags are ASCII, and the copy keeps
    // every position of the input (a full lower-casing may change lengths).
    std::string lower = text;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    // The first opening and the last closing tag give the widest section. Both cuts may fall
    // inside an htmltag group; the brace and control rules clear away the halves that are left.
    const std::size_t first = lower.find("<html");
    const std::size_t last = lower.rfind("</html>");
    if (first == std::string::npos || last == std::string::npos || first >= last)
        return text;
    // Positions found in lower cut the original text, so its letter case is kept; 7 is the length
    // of the closing tag. In x<HTML>a</HTML>y, first is 1 and last is 8, giving 14 characters.
    return text.substr(first, last + 7 - first);
}

std::string SimpleRTF2HTMLConverter::replaceHexSequences(const std::string& text)
{
    // This has to run before the control rewrites, whose catch-all would delete \'e9 as a control
    // word. A pair that does not decode is replaced by nothing.
    return converterPatterns().hex->replaceMatches(text, [](const RegexMatch& match) {
        const auto groups = match.groups();
        return groups.size() > 1 ? hexToString(groups[1]->text()) : std::string();
    });
}

std::string SimpleRTF2HTMLConverter::replaceSpecialSequences(const std::string& text)
{
    return converterApply(text, converterPatterns().special);
}

std::string SimpleRTF2HTMLConverter::replaceRemainingControlSequences(const std::string& text)
{
    return converterApply(text, converterPatterns().control);
}

std::string SimpleRTF2HTMLConverter::replaceLineBreaks(const std::string& text)
{
    return converterApply(text, converterPatterns().lineBreaks);
}

std::string SimpleRTF2HTMLConverter::trimToOutsideTag(const std::string& text)
{
    std::string out = text;
    if (const std::size_t first = out.find('<'); first != std::string::npos)
        out.erase(0, first);
    // Searched after the front is cut, so a '>' ahead of the first '<' does not count. Text with
    // neither character comes back unchanged.
    if (const std::size_t last = out.rfind('>'); last != std::string::npos)
        out.erase(last + 1);
    return out;
}

std::string SimpleRTF2HTMLConverter::hexToString(const std::string& twoCharacters)
{
    // The pattern captures any two characters, so digits are verified here and not by the regex.
    if (twoCharacters.size() != 2)
        return {};
    const int high = converterHexDigit(twoCharacters[0]);
    const int low = converterHexDigit(twoCharacters[1]);
    if (high < 0 || low < 0)
        return {};
    const std::optional<std::uint32_t> cp = windows1252CodePoint(std::uint8_t(high * 16 + low));
    if (!cp)
        return {};
    // The result is UTF-8 and may be longer than one byte: "80" is the euro sign, three bytes.
    std::string out;
    appendUtf8(out, *cp);
    return out;
}

} // namespace Halvik
