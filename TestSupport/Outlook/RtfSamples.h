#pragma once
// RTF bodies with encapsulated HTML and the HTML they convert to, shared by
// the converter's and the mail page's tests and the fuzz seeds.

#include <string>
#include <vector>

namespace VelmorTest {

struct RtfSample {
    std::string rtf;
    std::string html;
};

inline const std::vector<RtfSample>& rtfSamples()
{
    static const std::vector<RtfSample> samples{
        {R"({\rtf1\ansi\fromhtml1 {\fonttbl{\f0 Arial;}}{\*\htmltag19 <html>}{\*\htmltag50 <body>}{\*\htmltag64 <p>})"
         R"(Preis: 12 \'80, Gr\'fc\'dfe\'81{\*\htmltag72 </p>}{\*\htmltag58 </body>}{\*\htmltag27 </html>}})",
         "<html><body><p>Preis: 12 \xE2\x82\xAC, Gr\xC3\xBC\xC3\x9F" "e</p></body> </html>"},
        {R"({\*\htmltag64 <td>}a\par b\tab c{\*\htmltag72 </td>})", "<td>a b\t c</td>"},
        {"x <br/>  <br/>  <br/> y", "<br/>"},
        {R"({\*\htmltag84 <a href="x">}link \{not a group\}{\*\htmltag92 </a>})", R"(<a href="x">link {not a group}</a>)"},
        {R"(</html> intro {\*\htmltag4 <b>}x{\*\htmltag4 </b>} <html)", "</html> intro <b>x</b>"},
        {"\xC4\xB0\xC4\xB0 <html><p>ok</p></html> tail", "<html><p>ok</p></html>"},
    };
    return samples;
}

} // namespace VelmorTest
