/*
 * Builds Outlook messages in memory, runs them through the parser and compares the resulting mail
 * page with expected text. Most tests set numbered properties on a MsgBuilder; pageFieldsOf()
 * builds and parses the file and returns the message fields, from which the header lines, the body
 * or the whole page are made. The page head and the address links are checked on
 * EmailHtmlFormatter directly, without a message. The last test feeds in an RTF body that can't be
 * converted and checks the fallback, its log entry and the time taken.
 */
#include "Halvik/Platform/FileFormats/Outlook/EmailHtmlFormatter.h"
#include "Halvik/Platform/FileFormats/Outlook/OutlookMsgParser.h"
#include "TestSupport/Outlook/RtfSamples.h"
#include "Halvik/Platform/FileFormats/Outlook/tests/OutlookTestFiles.h"
#include "Halvik/Util/Date.h"
#include "Halvik/Util/DateFormatter.h"
#include "Halvik/Util/Html.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/Outlook/MsgBuilder.h"
#include "TestSupport/Outlook/RtfCompressor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using Halvik::ByteArray;
using Halvik::EmailHtmlFormatter;
using Halvik::OutlookMessageFields;
using VelmorTest::MsgBuilder;

namespace {

constexpr std::uint16_t pagePtLong = 0x0003;
// 2020-01-01 00:00:00 UTC in 100-ns intervals since 1601.
constexpr std::uint64_t pageNewYear2020 = 132223104000000000ULL;

ByteArray pageBytes(const std::string& text)
{
    return ByteArray(text.begin(), text.end());
}

// The parser is a temporary and is gone on return; the shared pointer keeps the fields alive for
// the caller.
std::shared_ptr<OutlookMessageFields> pageFieldsOf(MsgBuilder& builder)
{
    return VelmorTest::outlookParser(builder.build())->parseData()->fields;
}

// The value goes in as given, so callers pass text that is already escaped.
std::string pageLine(const std::string& name, const std::string& value)
{
    return "<field><name>" + name + "</name><value>" + value + "</value></field>";
}

// An empty name or email leaves the property out instead of storing an empty string, so that tests
// can reach the handling of a missing value. Type 1 ends up on the To line and 2 on the CC line; 3
// appears on neither.
MsgBuilder::Object& pageRecipient(MsgBuilder::Object& message, int type, const std::string& name,
                                  const std::string& email)
{
    auto& recipient = message.recipient().fixed(pagePtLong, 0x0C15, std::uint64_t(type));
    if (!name.empty())
        recipient.unicode(0x3001, name);
    if (!email.empty())
        recipient.unicode(0x39FE, email);
    return recipient;
}

} // namespace

TEST(MailPage, HeaderLinesBodyAndWholePage)
{
    MsgBuilder builder;
    auto& message = builder.message();
    message.unicode(0x0C1A, "Dana Ruiz")
        .unicode(0x0C1F, "dana@lab.test")
        .fixed(0x0040, 0x0039, pageNewYear2020)
        .unicode(0x0037, "Q3 <draft> & notes")
        .binary(0x1013, pageBytes("<p>See <img src=\"cid:chart7@lab.test\"></p>"));
    pageRecipient(message, 1, "Kim Ode", "kim@lab.test");
    pageRecipient(message, 2, "", "ops@lab.test");
    pageRecipient(message, 3, "Secret Bcc", "secret@lab.test");
    message.attachment()
        .unicode(0x3712, "chart7@lab.test")
        .unicode(0x3707, "Q3 chart.png")
        .binary(0x3701, pageBytes("png bytes"));
    const auto fields = pageFieldsOf(builder);

    // The expected date is made with the same formatter and styles, so the test doesn't fix its
    // wording. 1577836800 is the moment of pageNewYear2020: 132223104000000000 / 10000000 =
    // 13222310400 seconds since 1601, less the 11644473600 up to 1970.
    const std::string sent = Halvik::DateFormatter(Halvik::DateFormatter::Style::mediumStyle,
                                                   Halvik::DateFormatter::Style::mediumStyle)
                                 .string(Halvik::Date::fromTimeIntervalSince1970(1577836800));
    // The escaping check below depends on this comma: without one in the date, no &#44; could be
    // expected in the encoded line.
    ASSERT_NE(sent.find(','), std::string::npos) << sent;
    const std::vector<std::string> lines{
        "<field><name>From</name><value><a href='mailto: dana&#64;lab.test'>Dana Ruiz</a> </value></field>",
        pageLine("Sent", Halvik::Html::encode(sent)),
        "<field><name>To</name><value><a href='mailto: kim&#64;lab.test'>Kim Ode</a> </value></field>",
        "<field><name>CC</name><value><a href='mailto: ops&#64;lab.test'>ops&#64;lab.test</a> </value></field>",
        "<field><name>Subject</name><value>Q3 &#60;draft&#62; &#38; notes</value></field>",
    };
    EXPECT_EQ(lines[1].find(','), std::string::npos);
    EXPECT_NE(lines[1].find("&#44;"), std::string::npos);

    const EmailHtmlFormatter formatter(*fields);
    // Stops the test when the counts differ, since the loop indexes the formatter's fields by the
    // length of lines.
    ASSERT_EQ(formatter.fields.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(formatter.fields[i].format(), lines[i]);
    const std::string body = "<p>See <img src='Q3 chart.png'></p>";
    EXPECT_EQ(formatter.htmlBody, body);
    EXPECT_EQ(fields->bodyNormalizedAsHtml(), body);

    const std::string joined = lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n" + lines[4];
    EXPECT_EQ(formatter.formatFields(), joined);
    const std::string page = fields->formatAsHtml();
    EXPECT_EQ(page, EmailHtmlFormatter::prefix + "<body>\n    <page>\n        " + joined
                        + "\n\t\t<div class=\"bodyHolder\">\n            " + body
                        + "\n\t\t</div>\n    </page>\n</body>\n</html>");
    // The Bcc recipient must leave no trace: the capitalised search covers the name, the other one
    // the address.
    EXPECT_EQ(page.find("Secret"), std::string::npos);
    EXPECT_EQ(page.find("secret"), std::string::npos);
}

TEST(MailPage, HeadIsXhtmlStrictWithItsStyleRules)
{
    const std::string& head = EmailHtmlFormatter::prefix;
    // rfind with position 0 can match at the start alone, so this is a starts-with test.
    EXPECT_EQ(head.rfind("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n",
                         0),
              0u);
    EXPECT_EQ(head.substr(head.size() - 7), "</head>");
    std::size_t at = 0;
    for (const char* part :
         {"<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\" xml:lang=\"en\">", "<head>",
          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />",
          "<meta name=\"viewport\" content=\"minimum-scale=1.0,width=device-width,initial-scale=1.0\" />", "<style",
          "body {", "font-family: -apple-system,BlinkMacSystemFont,Roboto,Helvetica,Arial,Sans-serif;",
          "padding: 8px;", "color: #000000;", "font-size: 15px;", "display: flex;", "flex-direction: column;",
          "word-break: break-word;", "page {", "max-width: 900px;", "width: 100%;", "margin: auto;",
          ".bodyHolder {", "padding-top: 16px;", ".bodyHolder pre {", "white-space: pre-line;", "field {",
          "display: flex;", "padding-bottom: 10px;", "field:not(:last-child) {",
          "border-bottom: solid 0.5px #cccccc;", "margin-bottom: 10px;", "field name {", "flex-basis: 19%;",
          "white-space: nowrap;", "text-overflow: ellipsis;", "overflow: hidden;", "color: #cccccc;",
          "field value {", "min-height: 16px;", "field value a {", "color: #00adef;", "text-decoration: none;",
          "</style>", "</head>"}) {
        // Each search begins behind the previous match, so the order of the list is part of the
        // check and a rule listed twice must occur twice: the second display: flex; has to come
        // after the field rule opens.
        const std::size_t found = head.find(part, at);
        // Has to end the test here: moving on from npos would wrap the offset around to a small
        // number.
        ASSERT_NE(found, std::string::npos) << part;
        at = found + std::string(part).size();
    }
}

TEST(MailPage, ContentIdReferencesPointAtAttachmentNames)
{
    const auto withAttachments = [](const std::function<void(MsgBuilder::Object&)>& add, const std::string& html) {
        MsgBuilder builder;
        builder.message().binary(0x1013, pageBytes(html));
        add(builder.message());
        return pageFieldsOf(builder)->bodyNormalizedAsHtml();
    };
    // Returns a function that adds one attachment. It copies id and name because it runs after
    // this call has returned and the arguments may be gone. An empty name leaves out property
    // 0x3707, from which the page takes the file name.
    const auto named = [](const std::string& id, const std::string& name) {
        return [id, name](MsgBuilder::Object& m) {
            auto& a = m.attachment().unicode(0x3712, id).binary(0x3701, pageBytes("x"));
            if (!name.empty())
                a.unicode(0x3707, name);
        };
    };
    // A reference is rewritten when the attachment found by its exact id has a long name;
    // otherwise the HTML stays as it was, quotes included. The new attribute is single-quoted, so
    // the apostrophe in O'Neil would end it early if it weren't escaped.
    const struct {
        std::function<void(MsgBuilder::Object&)> add;
        std::string html;
        std::string page;
    } cases[] = {
        {named("part1.logo", "logo.png"), "<img src=\"cid:part1.logo\">", "<img src='logo.png'>"},
        {named("part1.logo", "O'Neil.png"), "<img src='cid:part1.logo'>", "<img src='O&#39;Neil.png'>"},
        {named("part1.logo", "a.png"), "<img src=,cid:part1.logo,>", "<img src='a.png'>"},
        // No attachment with the id, an id that differs in case, or one without a long name.
        {named("part1.logo", "logo.png"), "<img src=\"cid:other\">", "<img src=\"cid:other\">"},
        {named("part1.logo", "logo.png"), "<img src=\"cid:PART1.LOGO\">", "<img src=\"cid:PART1.LOGO\">"},
        {named("part1.logo", ""), "<img src=\"cid:part1.logo\"> text", "<img src=\"cid:part1.logo\"> text"},
        // The first attachment with the id decides.
        {[&](MsgBuilder::Object& m) {
             // The nameless attachment comes first and settles id x, so late.png isn't used and
             // the reference stays.
             named("x", "")(m);
             named("x", "late.png")(m);
         },
         "<img src=\"cid:x\"> <img src=\"cid:y\">", "<img src=\"cid:x\"> <img src=\"cid:y\">"},
        {[&](MsgBuilder::Object& m) {
             // The attachments stand in another order than the references: x must become x.png,
             // its first match, and not second.png.
             named("y", "first.png")(m);
             named("x", "x.png")(m);
             named("x", "second.png")(m);
         },
         "<img src=\"cid:x\"><img src='cid:y'>", "<img src='x.png'><img src='first.png'>"},
        // A nested message's attachment is not this message's.
        {[](MsgBuilder::Object& m) {
             m.attachment().unicode(0x3707, "forwarded").embeddedMessage().attachment().unicode(0x3712, "inner").unicode(
                 0x3707, "inner.png");
         },
         "<img src=\"cid:inner\">", "<img src=\"cid:inner\">"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withAttachments(c.add, c.html), c.page) << c.html;
}

TEST(MailPage, BodyIsHtmlThenRtfThenPlainText)
{
    const std::string rtfRow = VelmorTest::rtfSamples().front().rtf;
    const std::string rtfRowHtml = VelmorTest::rtfSamples().front().html;
    const auto compressed = [](const std::string& rtf) { return VelmorTest::RtfCompressor::compress(pageBytes(rtf)); };
    // The first two rows sit on either side of the limit: 3 + 4 + 3 = 10 characters are too few
    // and give way to the plain text, while a fifth digit makes 11 and the HTML is used as it
    // stands. RTF without HTML inside is not shown: with no plain text either, the pre element is
    // empty.
    const struct {
        const char* what;
        std::function<void(MsgBuilder::Object&)> add;
        std::string body;
    } cases[] = {
        {"ten-character HTML", [](MsgBuilder::Object& m) { m.binary(0x1013, pageBytes("<p>1234</p"))
                                                               .unicode(0x1000, "text"); },
         "<pre>text</pre>"},
        {"eleven characters", [](MsgBuilder::Object& m) { m.binary(0x1013, pageBytes("<p>12345</p"))
                                                              .unicode(0x1000, "text"); },
         "<p>12345</p"},
        {"RTF with HTML", [&](MsgBuilder::Object& m) { m.binary(0x1009, compressed(rtfRow)).unicode(0x1000, "text"); },
         rtfRowHtml},
        {"short HTML, RTF with HTML",
         [&](MsgBuilder::Object& m) { m.binary(0x1013, pageBytes("<p></p>")).binary(0x1009, compressed(rtfRow)); },
         rtfRowHtml},
        {"RTF without HTML, no text", [&](MsgBuilder::Object& m) { m.binary(0x1009, compressed("{\\rtf1 plain}")); },
         "<pre></pre>"},
        {"plain text", [](MsgBuilder::Object& m) { m.unicode(0x1000, "Total: 5 > 3 = yes"); },
         "<pre>Total: 5 &#62; 3 &#61; yes</pre>"},
        {"quotes", [](MsgBuilder::Object& m) { m.unicode(0x1000, "a < b & \"c\""); },
         "<pre>a &#60; b &#38; &#34;c&#34;</pre>"},
        {"nothing", [](MsgBuilder::Object&) {}, "<pre></pre>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MsgBuilder builder;
        c.add(builder.message());
        const auto fields = pageFieldsOf(builder);
        // Asking the message and asking a formatter must give the same body.
        EXPECT_EQ(fields->bodyNormalizedAsHtml(), c.body);
        EXPECT_EQ(EmailHtmlFormatter(*fields).htmlBody, c.body);
    }
}

TEST(MailPage, HeaderLinesWithoutTheirValues)
{
    // From, To, CC and Subject are present even when empty, while Sent is left out without a date.
    // Property 0x0037 wins over 0x0E1D for the subject.
    const struct {
        const char* what;
        std::function<void(MsgBuilder::Object&)> add;
        std::vector<std::string> lines;
    } cases[] = {
        {"nothing", [](MsgBuilder::Object&) {},
         {pageLine("From", ""), pageLine("To", ""), pageLine("CC", ""), pageLine("Subject", "")}},
        {"sender address only, normalized subject",
         [](MsgBuilder::Object& m) { m.unicode(0x0C1F, "a+b@lab.test").unicode(0x0E1D, "Re'view"); },
         {pageLine("From", "<a href='mailto: a&#43;b&#64;lab.test'>a&#43;b&#64;lab.test</a> "), pageLine("To", ""),
          pageLine("CC", ""), pageLine("Subject", "Re&#39;view")}},
        {"sender name only, both subjects",
         [](MsgBuilder::Object& m) { m.unicode(0x0C1A, "Dana").unicode(0x0037, "Own").unicode(0x0E1D, "Normal"); },
         {pageLine("From", "<a href='mailto: Dana'>Dana</a> "), pageLine("To", ""), pageLine("CC", ""),
          pageLine("Subject", "Own")}},
        {"recipients of every type",
         [](MsgBuilder::Object& m) {
             // Types 0 and 1 go to To and type 2 to CC; 3, 4 and 5 show up on no line. Within a
             // line the order of adding is kept. Links are two spaces apart, one ending each link
             // and one joining them.
             pageRecipient(m, 0, "Una", "");
             pageRecipient(m, 1, "", "t@lab.test");
             pageRecipient(m, 3, "Bee", "b@lab.test");
             pageRecipient(m, 2, "Cee", "c@lab.test");
             pageRecipient(m, 4, "Room 1", "r@lab.test");
             pageRecipient(m, 5, "Room 2", "q@lab.test");
             pageRecipient(m, 2, "<Dee>", "d@lab.test");
         },
         {pageLine("From", ""),
          pageLine("To", "<a href='mailto: Una'>Una</a>  <a href='mailto: t&#64;lab.test'>t&#64;lab.test</a> "),
          pageLine("CC", "<a href='mailto: c&#64;lab.test'>Cee</a>  <a href='mailto: d&#64;lab.test'>&#60;Dee&#62;</a> "),
          pageLine("Subject", "")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MsgBuilder builder;
        c.add(builder.message());
        // This statement drops its pointer to the parsed fields when it ends, so the lines read
        // below must be held by the formatter itself.
        const EmailHtmlFormatter formatter(*pageFieldsOf(builder));
        std::vector<std::string> lines;
        for (const auto& field : formatter.fields)
            lines.push_back(field.format());
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(MailPage, AddressLinks)
{
    using O = std::optional<std::string>;
    // Either value stands in for the other when one is missing, and with neither there is no link
    // at all. The last row puts quotes in both: once encoded, they can't close the href attribute
    // early.
    const struct {
        O display, email;
        std::string link;
    } cases[] = {
        {std::nullopt, std::nullopt, ""},
        {O("Kim"), O("kim@lab.test"), "<a href='mailto: kim&#64;lab.test'>Kim</a> "},
        {std::nullopt, O("kim@lab.test"), "<a href='mailto: kim&#64;lab.test'>kim&#64;lab.test</a> "},
        {O("Kim"), std::nullopt, "<a href='mailto: Kim'>Kim</a> "},
        {O("x' onclick='y"), O("a\"b@c"), "<a href='mailto: a&#34;b&#64;c'>x&#39; onclick&#61;&#39;y</a> "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmailHtmlFormatter::formatEmailAddress(c.display, c.email), c.link);
}

TEST(MailPage, RunawayRtfBodyFallsBackToPlainTextInBoundedTime)
{
    // Opens 200000 tag groups and closes none. Each repeat is 14 characters, so with the 22 of the
    // head the text has 2800022, above the 2500000 asserted below.
    std::string rtf = "{\\rtf1\\ansi\\fromhtml1 ";
    for (int i = 0; i < 200000; ++i)
        rtf += "{\\*\\htmltag1 a";
    ASSERT_GT(rtf.size(), 2'500'000u);
    MsgBuilder builder;
    builder.message().binary(0x1009, VelmorTest::RtfCompressor::stored(pageBytes(rtf))).unicode(0x1000, "plain & simple");
    const auto fields = pageFieldsOf(builder);
    // Confirms that the whole body got through the parser; had it been lost, the plain text would
    // appear without the converter having run.
    ASSERT_EQ(fields->bodyRTF, rtf);

    // Capturing starts after the parse, so the log holds what making the page writes; the clock
    // likewise leaves out building and parsing the file.
    VelmorTest::HalvikLogCapture log;
    const auto started = std::chrono::steady_clock::now();
    const std::string page = fields->formatAsHtml();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 30.0);
    const auto failures = log.matching("Failed to convert RTF body to HTML");
    // One entry means the failure is reported once and not repeated. The assertion also guards the
    // indexing that follows.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].level, Halvik::ErrorLevel::error);
    EXPECT_TRUE(failures[0].error);
    const std::string body = "<div class=\"bodyHolder\">\n            <pre>plain &#38; simple</pre>\n\t\t</div>";
    EXPECT_NE(page.find(body), std::string::npos);
}
