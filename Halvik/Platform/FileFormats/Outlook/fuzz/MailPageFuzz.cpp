// The mail page of a whole message file: the parse, then formatAsHtml() of
// the top message and of every attached message. Only the reader's own
// error may leave it (the page never fails). The page is its head, header
// lines and body in their fixed frame; every message text in a header line,
// and a plain-text body, arrives escaped; HTML made from an RTF body has no
// more code points than that body.
#include "Halvik/Platform/FileFormats/Outlook/EmailHtmlFormatter.h"
#include "Halvik/Platform/FileFormats/Outlook/OutlookMsgParser.h"
#include "Halvik/Platform/FileFormats/Outlook/SimpleRTF2HTMLConverter.h"
#include "Halvik/Util/Regex.h"
#include "Halvik/Util/StringExtensions.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "TestSupport/Fuzz/FuzzTarget.h"
#include "TestSupport/Outlook/MsgBuilder.h"
#include "TestSupport/Outlook/RtfCompressor.h"
#include "TestSupport/Outlook/RtfSamples.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void pageFuzzFail(const char* what)
{
    std::fprintf(stderr, "MailPage fuzz check failed: %s\n", what);
    std::abort();
}

Halvik::ByteArray pageFuzzBytes(const std::string& text)
{
    return Halvik::ByteArray(text.begin(), text.end());
}

// No character Html::encode replaces, except in its own "&#<digits>;".
bool pageFuzzEscaped(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '#') {
            std::size_t j = i + 2;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9')
                ++j;
            // At least one digit and the semicolon are required. For &#38; at i = 0, j stops at 4
            // and i jumps there, so the loop goes on behind the semicolon; &#; falls through and
            // is refused for its ampersand.
            if (j > i + 2 && j < text.size() && text[j] == ';') {
                i = j;
                continue;
            }
        }
        // strchr also finds the terminating zero of its string, so the second test keeps a zero
        // byte in the text from counting as unescaped.
        if (std::strchr("!\"$%&'+,<=>@[]`{}", text[i]) && text[i] != '\0')
            return false;
    }
    return true;
}

// Address links with their fixed skeleton taken out leave escaped text only.
bool pageFuzzLinksEscaped(std::string value)
{
    // Each piece becomes a space and not nothing, so that the text on its two sides can't join
    // into what looks like a character reference. A quote inside an address should arrive as &#39;
    // and so isn't taken for the skeleton's own.
    for (const char* skeleton : {"<a href='mailto: ", "'>", "</a> "})
        value = Halvik::StringExtensions::replace(value, skeleton, " ");
    return pageFuzzEscaped(value);
}

void pageFuzzCheck(const Halvik::OutlookMessageFields& message)
{
    const std::string page = message.formatAsHtml();
    const Halvik::EmailHtmlFormatter formatter(message);
    using F = Halvik::EmailHtmlFormatter;
    if (page != F::prefix + F::opening + formatter.formatFields() + F::bodyOpening + formatter.htmlBody + F::closing)
        pageFuzzFail("the page is not its parts in their frame");
    // Four lines are the least: From, To, CC and Subject, with Sent added when there is a date.
    // The size test comes first because front() and back() need a non-empty list.
    if (formatter.fields.size() < 4 || formatter.fields.front().name != "From" || formatter.fields.back().name != "Subject")
        pageFuzzFail("the header lines are not From ... Subject");
    for (const Halvik::EmailField& field : formatter.fields) {
        const bool link = field.name == "From" || field.name == "To" || field.name == "CC";
        if (!(link ? pageFuzzLinksEscaped(field.value) : pageFuzzEscaped(field.value)))
            pageFuzzFail("a header line holds an unescaped character");
    }

    // From here the checks follow the formatter's order of choice: HTML of more than ten
    // characters, RTF made from HTML, plain text. The first is the message's own markup, so its
    // escaping can't be asserted.
    if (message.bodyHTML && Halvik::StringExtensions::countCharacters(*message.bodyHTML) > 10)
        return;
    if (message.bodyRTF && message.bodyRTF->find("\\fromhtml") != std::string::npos) {
        try {
            const std::string html = Halvik::SimpleRTF2HTMLConverter().rtf2html(*message.bodyRTF);
            if (Halvik::StringExtensions::countUTF32(html) > Halvik::StringExtensions::countUTF32(*message.bodyRTF))
                pageFuzzFail("the HTML is longer than the RTF it came from");
            // A finished conversion ends the check. After a RegexError control goes on to the
            // plain-text check instead, since the page then falls back to that body.
            return;
        } catch (const Halvik::RegexError&) {
        }
    }
    const std::string& body = formatter.htmlBody;
    // 11 is the length of both pre tags, 5 + 6. Testing it first keeps the subtractions from
    // wrapping; an empty body is exactly 11 characters and passes with an empty middle.
    if (body.size() < 11 || body.compare(0, 5, "<pre>") != 0 || body.compare(body.size() - 6, 6, "</pre>") != 0
        || !pageFuzzEscaped(body.substr(5, body.size() - 11)))
        pageFuzzFail("a plain-text body is not escaped inside a pre element");
}

// Variant 0 has an HTML body with two content-id images; a variant v above 0 carries RTF sample v
// - 1, compressed when v is odd and stored when it is even.
std::string pageFuzzSample(int variant)
{
    VelmorTest::MsgBuilder builder;
    auto& message = builder.message();
    message.unicode(0x0C1A, "Dana Ruiz")
        .unicode(0x0C1F, "dana@lab.test")
        .fixed(0x0040, 0x0039, 132223104000000000ULL)
        .unicode(0x0037, "Q3 <draft> & notes")
        .unicode(0x1000, "Total: 5 > 3 = yes");
    message.recipient().unicode(0x3001, "Kim Ode").unicode(0x39FE, "kim@lab.test").fixed(0x0003, 0x0C15, 1);
    message.recipient().unicode(0x39FE, "ops@lab.test").fixed(0x0003, 0x0C15, 2);
    message.recipient().unicode(0x3001, "Bcc").fixed(0x0003, 0x0C15, 3);
    const auto& samples = VelmorTest::rtfSamples();
    if (variant == 0) {
        message.binary(0x1013, pageFuzzBytes("<p>See <img src=\"cid:chart7@lab.test\"> <img src='cid:x'></p>"));
    } else {
        const std::string& rtf = samples[std::size_t(variant - 1) % samples.size()].rtf;
        const Halvik::ByteArray raw = pageFuzzBytes(rtf);
        message.binary(0x1009, variant % 2 ? VelmorTest::RtfCompressor::compress(raw) : VelmorTest::RtfCompressor::stored(raw));
    }
    message.attachment()
        .unicode(0x3712, "chart7@lab.test")
        .unicode(0x3707, "Q3 chart.png")
        .binary(0x3701, pageFuzzBytes("png"));
    message.attachment().unicode(0x3712, "x").unicode(0x3704, "X.PNG").binary(0x3701, pageFuzzBytes("x"));
    // The embedded message gives the walk a second level. Its attachment has the id x, which an
    // outer attachment uses too.
    auto& inner = message.attachment().unicode(0x3707, "forwarded").embeddedMessage();
    inner.unicode(0x0E1D, "Inner").unicode(0x0C1F, "in@lab.test").binary(0x1013, pageFuzzBytes("<p><img src=\"cid:x\"></p>"));
    inner.attachment().unicode(0x3712, "x").unicode(0x3707, "inner.png").binary(0x3701, pageFuzzBytes("i"));
    const Halvik::ByteArray bytes = builder.build();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    std::vector<std::string> seeds;
    for (int variant = 0; variant <= int(VelmorTest::rtfSamples().size()); ++variant)
        seeds.push_back(pageFuzzSample(variant));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Halvik::OutlookMsgParser parser(std::make_shared<Halvik::BytesIOS>(Halvik::ByteArray(data, data + size)));
    try {
        std::shared_ptr<Halvik::OutlookHeaderData> header;
        // Refusing the file is a valid outcome, so this error ends the run quietly. The inner try
        // covers the parse alone; the same error thrown while a page is made is not forgiven.
        try {
            header = parser.parseData();
        } catch (const Halvik::UnsupportedFileType&) {
            return 0;
        }
        // An explicit stack instead of recursion, so deeply nested messages can't use up the call
        // stack in this walk. The raw pointers stay valid because header owns the tree and
        // outlives the loop.
        std::vector<const Halvik::OutlookMessageFields*> pending{header->fields.get()};
        while (!pending.empty()) {
            const Halvik::OutlookMessageFields* message = pending.back();
            pending.pop_back();
            if (!message)
                continue;
            pageFuzzCheck(*message);
            for (const auto& attachment : message->attachments) {
                if (attachment && attachment->nestedMessage)
                    pending.push_back(attachment->nestedMessage.get());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "escaped: %s\n", e.what());
        pageFuzzFail("an unexpected exception escaped");
    }
    return 0;
}
