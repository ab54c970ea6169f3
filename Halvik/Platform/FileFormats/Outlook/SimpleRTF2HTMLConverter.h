#pragma once
// SimpleRTF2HTMLConverter: the HTML an HTML message carried into its RTF
// body (the \fromhtml form, its tags in {\*\htmltag... <tag>} groups), got
// back by a fixed series of regular-expression rewrites. Not an RTF
// renderer: RTF without encapsulated HTML comes out as arbitrary text. No
// state between calls; one converter may serve any number of threads.
//
// The body is outside input: each rewrite's search is bounded (see
// matchTimeLimit), so a hostile body fails the conversion with RegexError
// instead of holding the thread. Every rewrite keeps or shortens the text.

#include <array>
#include <cstdint>
#include <string>

namespace Halvik {

class SimpleRTF2HTMLConverter {
public:
    const std::array<std::string, 3> HTML_START_TAGS{"<html ", "<Html ", "<HTML "};
    const std::array<std::string, 3> HTML_END_TAGS{"</html>", "</Html>", "</HTML>"};
    const std::string WINDOWS_CHARSET = "windows-1252";

    // The engine's steps (roughly milliseconds) one rewrite's search may take.
    static constexpr std::int32_t matchTimeLimit = 5000;

    // Throws RegexError when a pattern cannot be compiled or a search runs
    // past its limit.
    std::string rtf2html(const std::string& rtf) const;

    // The steps, in the order rtf2html runs them.
    static std::string fetchHtmlSection(const std::string& text);
    static std::string replaceHexSequences(const std::string& text);
    static std::string replaceSpecialSequences(const std::string& text);
    static std::string replaceRemainingControlSequences(const std::string& text);
    static std::string replaceLineBreaks(const std::string& text);
    static std::string trimToOutsideTag(const std::string& text);

    // Two hexadecimal digits as a Windows-1252 byte's character; empty for
    // anything else and for the five bytes the code page leaves unassigned.
    static std::string hexToString(const std::string& twoCharacters);
};

} // namespace Halvik
