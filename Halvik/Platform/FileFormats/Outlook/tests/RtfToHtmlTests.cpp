#include "Halvik/Platform/FileFormats/Outlook/SimpleRTF2HTMLConverter.h"
#include "TestSupport/Outlook/RtfSamples.h"
#include "Halvik/Util/Regex.h"

#include <gtest/gtest.h>

#include <chrono>

using Halvik::SimpleRTF2HTMLConverter;

TEST(RtfToHtml, ConvertsEncapsulatedHtml)
{
    const SimpleRTF2HTMLConverter converter;
    for (const VelmorTest::RtfSample& sample : VelmorTest::rtfSamples())
        EXPECT_EQ(converter.rtf2html(sample.rtf), sample.html) << sample.rtf;
}

TEST(RtfToHtml, EachStepOnItsOwn)
{
    using C = SimpleRTF2HTMLConverter;
    const struct {
        std::string (*step)(const std::string&);
        std::string in;
        std::string out;
    } cases[] = {
        // Section: from the first "<html" through the last "</html>", found in any case.
        {C::fetchHtmlSection, "pre <HTML a><p>x</p></Html> post", "<HTML a><p>x</p></Html>"},
        {C::fetchHtmlSection, "a <html> b </html> c </html> d", "<html> b </html> c </html>"},
        {C::fetchHtmlSection, "</html> x <html>", "</html> x <html>"},
        {C::fetchHtmlSection, "no section", "no section"},
        // "İ" lowers to two code points; the cut must stay where the tag is.
        {C::fetchHtmlSection, "\xC4\xB0<html>\xC4\xB0</html>\xC4\xB0", "<html>\xC4\xB0</html>"},
        {C::replaceHexSequences, R"(caf\'e9 \'zz\'41\'8d\'9F!)", "caf\xC3\xA9 A\xC5\xB8!"},
        {C::replaceHexSequences, R"(\'0)", R"(\'0)"},
        {C::replaceSpecialSequences, R"({\*\htmltag4 <b>}bold{\*\htmltag4 </b>})", "<b>bold</b>"},
        {C::replaceSpecialSequences, R"(a\}b}}} c{{d)", "a}b cd"},
        {C::replaceSpecialSequences, R"(x{\SSS word}y{HYPERLINK "u"}z{\pntext 1.}w{\f12 Arial;}v)", "xyzwv"},
        // Exactly as written: a brace, a backslash, capital S letters.
        {C::replaceSpecialSequences, R"(x{\s1 word}y)", R"(x\s1 wordy)"},
        {C::replaceSpecialSequences, R"({\*\htmltag8 no tag}x)", "x"},
        {C::replaceRemainingControlSequences, R"(a\par b\pard c\tab d\*\mhtmltag1 e\b0 f)", "a\n b\n c\t d e f"},
        {C::replaceLineBreaks, "a <br/>  <br/>  <br/> b <br/> c\r\n\nd", "a <br/> b <br/> cd"},
        {C::trimToOutsideTag, "before <p>in</p> after", "<p>in</p>"},
        {C::trimToOutsideTag, "no tags at all", "no tags at all"},
        {C::trimToOutsideTag, "keeps its start >", "keeps its start >"},
        {C::trimToOutsideTag, "a > b < c", "< c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.step(c.in), c.out) << c.in;
}

TEST(RtfToHtml, HexDigitsReadAsWindows1252)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {{"41", "A"},      {"e9", "\xC3\xA9"}, {"E9", "\xC3\xA9"}, {"80", "\xE2\x82\xAC"},
                 {"9f", "\xC5\xB8"}, {"81", ""},      {"8D", ""},        {"8f", ""},
                 {"90", ""},       {"9d", ""},        {"zz", ""},        {"4", ""},
                 {"4g", ""},       {"+1", ""},        {"\xC3\xA9", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(SimpleRTF2HTMLConverter::hexToString(c.in), c.out) << c.in;
}

TEST(RtfToHtml, RunawayBodyFailsWithARegexErrorInBoundedTime)
{
    // Unclosed tag groups make the tag rewrite backtrack over the rest of
    // the text from every group.
    std::string rtf = "{\\rtf1\\ansi\\fromhtml1 ";
    for (int i = 0; i < 200000; ++i)
        rtf += "{\\*\\htmltag1 a";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(SimpleRTF2HTMLConverter().rtf2html(rtf), Halvik::RegexError);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 30.0);
}
