/*
 * Checks what the Outlook message parser makes of messages whose contents the tests choose
 * themselves. A MsgBuilder describes the properties, recipients and attachments. Its bytes travel
 * through a scratch file into a new parser, and the parsed fields are compared with what was put
 * in. Known ids are expected in named fields and others in the props map, keyed by four hex
 * digits. Attachment payloads are fetched separately from the parser, which must then still be
 * alive. The last test also switches process-wide logging flags and has to put them back.
 */
#include "Halvik/Platform/FileFormats/Outlook/OutlookMsgParser.h"
#include "Halvik/Platform/FileFormats/Outlook/tests/OutlookTestFiles.h"
#include "Halvik/Util/Date.h"
#include "Halvik/Util/DateFormatter.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/Outlook/MsgBuilder.h"
#include "TestSupport/Outlook/RtfCompressor.h"

#include <gtest/gtest.h>

using Halvik::ByteArray;
using Halvik::OutlookMessageFields;
using Halvik::OutlookRecipientType;
using Halvik::OutlookValue;
using VelmorTest::MsgBuilder;
using VelmorTest::outlookParser;
using VelmorTest::outlookPattern;

namespace {

// Type codes passed as the first argument of fixed(), ahead of the property id and the raw value.
constexpr std::uint16_t messagePtLong = 0x0003;
constexpr std::uint16_t messagePtSystime = 0x0040;
// 2020-01-01 00:00:00 UTC in 100-ns intervals since 1601.
constexpr std::uint64_t messageNewYear2020 = 132223104000000000ULL;

// The parser is a temporary that dies with the return statement, while the shared pointer keeps
// the fields alive. A test that also reads attachment data has to hold its own parser instead.
std::shared_ptr<OutlookMessageFields> messageFieldsOf(MsgBuilder& builder)
{
    return outlookParser(builder.build())->parseData()->fields;
}

// Copies the bytes unchanged, with no conversion and no terminator, so an escape such as 0x80
// stays a single byte.
ByteArray messageText(const std::string& text)
{
    return ByteArray(text.begin(), text.end());
}

} // namespace

TEST(OutlookMessage, SubjectOnlyMessageKeepsTheDefaultClass)
{
    MsgBuilder builder;
    builder.message().unicode(0x0037, "Überblick Q3");
    const auto fields = messageFieldsOf(builder);
    EXPECT_EQ(fields->subject, "Überblick Q3");
    // The test sets no class, so this value has to come from a default.
    EXPECT_EQ(fields->messageClass, "IPM.Note");
    EXPECT_TRUE(fields->recipients.empty());
    EXPECT_TRUE(fields->attachments.empty());
    // A property that has its own field, here the subject, is not repeated in props.
    EXPECT_TRUE(fields->props.empty());
}

TEST(OutlookMessage, SenderAddressNeedsAnAtSign)
{
    MsgBuilder builder;
    // The one usable sender address is written between two values without an at sign, so simply
    // keeping the first or the last of the three would give a wrong result.
    builder.message()
        .unicode(0x0065, "/O=LAB/OU=EXCHANGE/CN=RECIPIENTS/CN=DANA")
        .unicode(0x800D, "dana@lab.test")
        .unicode(0x5D02, "not an address")
        .unicode(0x0076, "to@lab.test")
        .unicode(0x0C1A, "Dana");
    const auto fields = messageFieldsOf(builder);
    EXPECT_EQ(fields->fromEmail, "dana@lab.test");
    EXPECT_EQ(fields->toEmail, "to@lab.test");
    EXPECT_EQ(fields->fromName, "Dana");
    // Rejected sender values are dropped altogether; they do not fall through to props.
    EXPECT_FALSE(fields->props.count("0065"));
    EXPECT_FALSE(fields->props.count("5D02"));
}

TEST(OutlookMessage, RecipientTypesComeFromTheirPropertyStreams)
{
    MsgBuilder builder;
    // The raw values are out of numeric order, so a type derived from the recipient's position
    // would not match. 0x10000002 has the low byte of Cc but must be Unknown, which shows that the
    // whole 32-bit number is compared.
    const struct {
        std::uint32_t raw;
        OutlookRecipientType type;
    } cases[] = {{1, OutlookRecipientType::To},
                 {3, OutlookRecipientType::Bcc},
                 {2, OutlookRecipientType::Cc},
                 {7, OutlookRecipientType::Unknown},
                 {0x10000002, OutlookRecipientType::Unknown}};
    for (const auto& c : cases) {
        // message() returns the same top-level message on every pass, so the five recipients
        // accumulate in one file.
        builder.message()
            .recipient()
            .fixed(messagePtLong, 0x0C15, c.raw)
            .unicode(0x3001, "R" + std::to_string(c.raw))
            .unicode(0x39FE, "r" + std::to_string(c.raw) + "@lab.test")
            .unicode(0x6001, "no address");
    }
    const auto fields = messageFieldsOf(builder);
    ASSERT_EQ(fields->recipients.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& recipient = *fields->recipients[i];
        SCOPED_TRACE(cases[i].raw);
        EXPECT_EQ(recipient.type, cases[i].type);
        // The raw number stays available in props as a signed 32-bit value, even where the type is
        // Unknown.
        EXPECT_EQ(recipient.props.at("0C15"), OutlookValue(std::int32_t(cases[i].raw)));
        EXPECT_EQ(recipient.name, "R" + std::to_string(cases[i].raw));
        // Property 6001 carried text without an at sign, which must not replace the address from
        // 39FE.
        EXPECT_EQ(recipient.email, "r" + std::to_string(cases[i].raw) + "@lab.test");
        EXPECT_EQ(recipient.propertyStreamHeaderSize, 8);
    }
}

TEST(OutlookMessage, AttachmentDataAndNestedMessage)
{
    MsgBuilder builder;
    auto& message = builder.message();
    message.unicode(0x0037, "Outer");
    // At 5000 bytes this payload lies above the 4096-byte limit below which compound files use
    // their mini stream; the inner attachment's 100 bytes lie under it, so both kinds of storage
    // are read.
    message.attachment()
        .binary(0x3701, outlookPattern(5000))
        .unicode(0x3707, "Quarterly report final.pdf")
        .unicode(0x3704, "QUARTE~1.PDF")
        .unicode(0x370E, "application/pdf")
        .unicode(0x3712, "part1@lab.test")
        .unicode(0x3703, ".pdf")
        .fixed(messagePtLong, 0x0E20, 5000);
    // Held by reference because later statements fill in the inner message, and they must change
    // the node that build() writes out.
    auto& nested = message.attachment().unicode(0x3707, "Forwarded").embeddedMessage();
    nested.unicode(0x0037, "Inner").fixed(messagePtSystime, 0x0039, messageNewYear2020);
    nested.recipient().unicode(0x3001, "Inner recipient").fixed(messagePtLong, 0x0C15, 2);
    nested.attachment().binary(0x3701, outlookPattern(100, 4)).unicode(0x3707, "inner.bin");

    // Kept in a variable, since getAttachmentData is called on this parser after the fields have
    // been read.
    auto parser = outlookParser(builder.build());
    const auto fields = parser->parseData()->fields;
    EXPECT_EQ(fields->subject, "Outer");
    ASSERT_EQ(fields->attachments.size(), 2u);

    const auto& file = *fields->attachments[0];
    EXPECT_EQ(file.contentLength, 5000);
    EXPECT_EQ(file.longFilename, "Quarterly report final.pdf");
    EXPECT_EQ(file.filename, "QUARTE~1.PDF");
    EXPECT_EQ(file.mimeTag, "application/pdf");
    EXPECT_EQ(file.contentId, "part1@lab.test");
    EXPECT_EQ(file.extension, ".pdf");
    EXPECT_EQ(file.props.at("0E20"), OutlookValue(std::int32_t(5000)));
    // The payload is not copied into props; it is obtained through getAttachmentData.
    EXPECT_FALSE(file.props.count("3701"));
    EXPECT_EQ(file.nestedMessage, nullptr);
    EXPECT_EQ(parser->getAttachmentData(file)->byteArray(), outlookPattern(5000));

    const auto& holder = *fields->attachments[1];
    // An attachment that holds a message has no data stream of its own. Its dataId is -1, and
    // asking for its data throws rather than giving back an empty result.
    EXPECT_EQ(holder.dataId, -1);
    ASSERT_NE(holder.nestedMessage, nullptr);
    EXPECT_THROW(parser->getAttachmentData(holder), Halvik::CouldNotFindAttachmentData);
    const auto& inner = *holder.nestedMessage;
    // The property stream of an embedded message starts with a 24-byte header, against 8 bytes for
    // a recipient. A wrong size would shift the fixed properties that follow it.
    EXPECT_EQ(inner.propertyStreamHeaderSize, 24);
    EXPECT_EQ(inner.subject, "Inner");
    ASSERT_EQ(inner.recipients.size(), 1u);
    EXPECT_EQ(inner.recipients[0]->name, "Inner recipient");
    EXPECT_EQ(inner.recipients[0]->type, OutlookRecipientType::Cc);
    ASSERT_EQ(inner.attachments.size(), 1u);
    EXPECT_EQ(inner.attachments[0]->longFilename, "inner.bin");
    // The outer parser also serves attachments of the nested message. Salt 4 makes this pattern
    // start with 68 where the outer file's starts with 17, so mixing up the two payloads would
    // show.
    EXPECT_EQ(parser->getAttachmentData(*inner.attachments[0])->byteArray(), outlookPattern(100, 4));
}

TEST(OutlookMessage, LongerPlainBodyWinsInEitherOrder)
{
    // Both bodies use id 0x1000 and differ in string type. The longer text, 34 characters against
    // 16, must win whichever is written first.
    const std::string shortBody = "Short 8-bit body";
    const std::string longBody = "A longer UTF-16 body, with ümlauts";
    for (bool eightBitFirst : {true, false}) {
        SCOPED_TRACE(eightBitFirst);
        MsgBuilder builder;
        if (eightBitFirst)
            builder.message().string8(0x1000, shortBody).unicode(0x1000, longBody);
        else
            builder.message().unicode(0x1000, longBody).string8(0x1000, shortBody);
        EXPECT_EQ(messageFieldsOf(builder)->bodyText, longBody);
    }
}

TEST(OutlookMessage, SubmitTimeIsTheMediumLocalText)
{
    // The text depends on the machine's locale and time zone, so it is computed with the same
    // formatter styles rather than spelled out. Both inputs are the same instant:
    // 132223104000000000 / 10000000 - 11644473600 = 1577836800.
    const std::string expected = Halvik::DateFormatter(Halvik::DateFormatter::Style::mediumStyle,
                                                       Halvik::DateFormatter::Style::mediumStyle)
                                     .string(Halvik::Date::fromTimeIntervalSince1970(1577836800));
    // With an empty expected text the comparisons below would prove little.
    ASSERT_FALSE(expected.empty());
    MsgBuilder builder;
    builder.message().fixed(messagePtSystime, 0x0039, messageNewYear2020).fixed(messagePtSystime, 0x3007, messageNewYear2020);
    builder.message().attachment().embeddedMessage().fixed(messagePtSystime, 0x0039, messageNewYear2020);
    const auto fields = messageFieldsOf(builder);
    EXPECT_EQ(fields->clientSubmitTime, expected);
    EXPECT_EQ(fields->creationDate, expected);
    EXPECT_EQ(fields->attachments.at(0)->nestedMessage->clientSubmitTime, expected);
}

TEST(OutlookMessage, FixedPropertiesByType)
{
    MsgBuilder builder;
    // The raw value is wider than most of these types, and the type decides how many of its low
    // bytes count: 0xFFFF read as 16 bits is -1, and 0x0101 read as one byte is 1.
    builder.message()
        .fixed(0x0002, 0x6201, 0xFFFF)          // PT_SHORT: -1
        .fixed(0x000B, 0x6202, 0x0101)          // PT_BOOLEAN: the first byte
        .fixed(0x0003, 0x6203, 0xFFFFFFFF00000005ULL)
        .fixed(0x0014, 0x6204, 9);              // PT_I8: no value
    // A number clears a plain text field and leaves a conditional one.
    builder.message().unicode(0x0037, "cleared by the number").int32(0x0037, 12);
    builder.message().unicode(0x0C1F, "ann@lab.test").int32(0x0C1F, 12);
    const auto fields = messageFieldsOf(builder);
    EXPECT_EQ(fields->props.at("6201"), OutlookValue(std::int16_t(-1)));
    EXPECT_EQ(fields->props.at("6202"), OutlookValue(std::uint8_t(1)));
    // Just the low four bytes are read, so the 0xFFFFFFFF in the upper half has no effect.
    EXPECT_EQ(fields->props.at("6203"), OutlookValue(std::int32_t(5)));
    EXPECT_FALSE(fields->props.count("6204"));
    // Cleared means no value at all, not an empty string, and the number does not turn up in props
    // either.
    EXPECT_EQ(fields->subject, std::nullopt);
    // The sender address is replaced only by a value that qualifies as one, so the number leaves
    // it alone.
    EXPECT_EQ(fields->fromEmail, "ann@lab.test");
    EXPECT_FALSE(fields->props.count("0037"));
}

TEST(OutlookMessage, HtmlBodyThatIsNotUtf8IsNotStored)
{
    MsgBuilder builder;
    // A lone 0xE9 followed by an ASCII character is invalid UTF-8. It is not converted from a code
    // page; the field stays unset.
    builder.message().string8(0x1013, "<p>caf\xE9</p>");
    EXPECT_EQ(messageFieldsOf(builder)->bodyHTML, std::nullopt);
    MsgBuilder good;
    // The binary value under the same id must not displace the text, although it is written later.
    good.message().string8(0x1013, "<p>café</p>").binary(0x1013, messageText("<p>x</p>"));
    EXPECT_EQ(messageFieldsOf(good)->bodyHTML, "<p>café</p>");
}

TEST(OutlookMessage, NamedPropertyStreamsLandInProps)
{
    MsgBuilder builder;
    // Streams of this storage surface in the message's own props under their plain ids. Different
    // lengths and salts make swapped streams visible.
    builder.message()
        .storage("__nameid_version1.0")
        .binary(0x0002, outlookPattern(16, 1))
        .binary(0x0003, outlookPattern(24, 2))
        .binary(0x0004, outlookPattern(10, 3));
    const auto fields = messageFieldsOf(builder);
    EXPECT_EQ(fields->props.at("0002"), OutlookValue(outlookPattern(16, 1)));
    EXPECT_EQ(fields->props.at("0003"), OutlookValue(outlookPattern(24, 2)));
    EXPECT_EQ(fields->props.at("0004"), OutlookValue(outlookPattern(10, 3)));
}

TEST(OutlookMessage, RtfBodyIsDecompressedAsWindows1252)
{
    // 0x80 is the euro sign in Windows-1252 and comes back as UTF-8. The space after it also ends
    // the hex escape, which would otherwise take in the 5.
    const std::string rtf = "{\\rtf1\\ansi Price \x80 5\\par}";
    MsgBuilder builder;
    builder.message().binary(0x1009, VelmorTest::RtfCompressor::compress(messageText(rtf)));
    EXPECT_EQ(messageFieldsOf(builder)->bodyRTF, "{\\rtf1\\ansi Price € 5\\par}");
}

TEST(OutlookMessage, BrokenRtfLeavesNoBody)
{
    ByteArray broken = VelmorTest::RtfCompressor::compress(messageText("{\\rtf1 body}"));
    // Byte 12 is the first of the stored CRC, so the body itself remains intact.
    broken[12] ^= 0x01;
    // Bytes 0x81 and 0x9D have no character in Windows-1252. Those bodies decompress without error
    // and fail at the conversion to text, which leaves the field unset but logs no decompression
    // error.
    const struct {
        const char* name;
        ByteArray rtf;
        bool logged;
    } cases[] = {
        {"wrong CRC", broken, true},
        {"byte 0x81", VelmorTest::RtfCompressor::compress(messageText("{\\rtf1 \x81}")), false},
        {"byte 0x9D, stored", VelmorTest::RtfCompressor::stored(messageText("{\\rtf1 \x9D}")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture per case keeps the line counts from adding up across the loop.
        VelmorTest::HalvikLogCapture log;
        MsgBuilder builder;
        builder.message().binary(0x1009, c.rtf);
        EXPECT_EQ(messageFieldsOf(builder)->bodyRTF, std::nullopt);
        const auto lines = log.matching("Error decompressing RTF bytes");
        ASSERT_EQ(lines.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_EQ(Halvik::errorMessage(lines[0].error), "Compressed-RTF CRC32 failed");
        }
    }
}

TEST(OutlookMessage, PropertyTypeAndRecipientTypeTables)
{
    const auto& all = Halvik::allMapiPropertyTypes();
    // Size, both ends and one middle entry together pin the order of the table as well as its
    // contents.
    ASSERT_EQ(all.size(), 28u);
    EXPECT_EQ(all.front(), Halvik::MapiPropertyType::PT_UNSPECIFIED);
    EXPECT_EQ(all[15], Halvik::MapiPropertyType::PT_BINARY);
    EXPECT_EQ(all.back(), Halvik::MapiPropertyType::PT_MV_BINARY);
    EXPECT_EQ(Halvik::mapiPropertyTypeFromRawValue(0x101E), Halvik::MapiPropertyType::PT_MV_STRING8);
    EXPECT_EQ(Halvik::mapiPropertyTypeFromRawValue(0x0006), std::nullopt);
    EXPECT_EQ(Halvik::outlookRecipientTypeFromRawValue(5), OutlookRecipientType::Room);
    // The lookup itself gives nullopt for an unlisted number; a parsed recipient with raw type 7
    // reports Unknown instead.
    EXPECT_EQ(Halvik::outlookRecipientTypeFromRawValue(6), std::nullopt);
}

TEST(OutlookMessage, TraceLinesOnlyWhenSwitchedOn)
{
    MsgBuilder builder;
    builder.message().unicode(0x0037, "Traced").fixed(messagePtLong, 0x0E07, 1);
    const ByteArray bytes = builder.build();
    VelmorTest::HalvikLogCapture log;
    // Debug logging is on for both parses, so the silence of the first is due to the trace switch
    // alone. The old setting is kept for restoring.
    const bool debugWas = Halvik::Log::debugEnabled.exchange(true);
    outlookParser(bytes)->parseData();
    EXPECT_TRUE(log.lines().empty());
    Halvik::outlookTraceOn = true;
    outlookParser(bytes)->parseData();
    // Both flags are global and would otherwise change what later tests log.
    Halvik::outlookTraceOn = false;
    Halvik::Log::debugEnabled = debugWas;
    // The stream name is the property id followed by its type in hex: 0037 and 001F.
    EXPECT_EQ(log.matching("Property: __substg1.0_0037001F").size(), 1u);
    EXPECT_EQ(log.matching("propertyData props.count=0 currentOffset=").size(), 1u);
    EXPECT_EQ(log.matching("Property stream type=0003 id=0E07 val=1").size(), 1u);
}
