// SimpleRTF2HTMLConverter::rtf2html on the input read as Windows-1252 (the
// five unassigned bytes dropped), as a message's RTF body reaches it. Only
// RegexError may leave it (a search past its limit), and the HTML never has
// more code points than the RTF: every rewrite keeps or shortens the text.
#include "Halvik/Platform/FileFormats/Outlook/DataStream.h"
#include "Halvik/Platform/FileFormats/Outlook/OutlookFields.h"
#include "Halvik/Platform/FileFormats/Outlook/SimpleRTF2HTMLConverter.h"
#include "Halvik/Util/Regex.h"
#include "Halvik/Util/StringExtensions.h"
#include "TestSupport/Fuzz/FuzzTarget.h"
#include "TestSupport/Outlook/RtfSamples.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

[[noreturn]] void rtfHtmlFuzzFail(const char* what)
{
    std::fprintf(stderr, "RtfToHtml fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    std::vector<std::string> seeds;
    for (const VelmorTest::RtfSample& sample : VelmorTest::rtfSamples())
        seeds.push_back(sample.rtf);
    seeds.push_back("{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag19 <html>}{\\*\\htmltag34 <head>}"
                    "{\\*\\htmltag41 <meta content=\"text/html\">}{\\*\\htmltag2 \\par }"
                    "{\\*\\htmltag50 <body>}{\\pntext 1.\\tab}Caf\\'e9 \\{x\\} {HYPERLINK \"u\"} <br/>  <br/> "
                    "{\\*\\htmltag84 <img src=\"cid:a@b\">}{\\f1 Arial;}\\par\\pard{\\*\\htmltag58 </body>}"
                    "{\\*\\htmltag27 </html>}}");
    std::string runaway = "{\\rtf1\\fromhtml1 ";
    for (int i = 0; i < 300; ++i)
        runaway += "{\\*\\htmltag1 a";
    seeds.push_back(runaway);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string rtf;
    rtf.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        if (const std::optional<std::uint32_t> cp = Halvik::windows1252CodePoint(data[i]))
            Halvik::appendUtf8(rtf, *cp);
    }
    try {
        const std::string html = Halvik::SimpleRTF2HTMLConverter().rtf2html(rtf);
        if (Halvik::StringExtensions::countUTF32(html) > Halvik::StringExtensions::countUTF32(rtf))
            rtfHtmlFuzzFail("the HTML is longer than the RTF");
    } catch (const Halvik::RegexError&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "escaped: %s\n", e.what());
        rtfHtmlFuzzFail("an unexpected exception escaped");
    }
    return 0;
}
