/*
 * Checks Base64 conversion and the UTF-8 check with tables and single cases, where boost::none
 * stands for refused input and an empty value for input that is accepted but yields nothing.
 */
#include "Ostrum/iOSImpl/Base64Util.h"
#include "Ostrum/iOSImpl/StringConversions.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

namespace {

using Data = Base64Util::Data;

Data bytes(const std::string& s)
{
    return Data(s.begin(), s.end());
}

TEST(Base64UtilTest, StrictDecoding)
{
    // A lone "Q" holds six bits, less than a byte, so it gives empty data, while "Q=" is refused.
    // In the last row the padding adds no bits: the six letters run on as 36 bits, which make the
    // four bytes 41 04 14 24 and leave four bits that are dropped.
    const std::pair<std::string, boost::optional<Data>> cases[] = {
        {"QUJD REVG", bytes("ABCDEF")},
        {"QUJD\r\n\tREVG\f", bytes("ABCDEF")},
        {"Q=Q", boost::none},
        {"Q=", boost::none},
        {"QQ==", bytes("A")},
        {"QU*D", boost::none},
        {"QUJD\vREVG", boost::none},
        {"QUJD\xC3\xA9", boost::none},
        {"", Data()},
        {"Q", Data()},
        // Bytes after "=" are still decoded.
        {"QQ==QUJD", Data{0x41, 0x04, 0x14, 0x24}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_TRUE(Base64Util::decodeBase64FromString(text) == expected) << text;
    }
}

TEST(Base64UtilTest, EmptyInputEncodesToNothing)
{
    // Encoding nothing gives no value, whereas decoding "" above gives empty data.
    EXPECT_FALSE(Base64Util::encodeBase64FromNSData(Data()));
    EXPECT_FALSE(Base64Util::encodeBase64FromString(""));
    EXPECT_EQ(Base64Util::encodeBase64FromNSData(Data{0}), std::string("AA=="));
    EXPECT_EQ(Base64Util::encodeBase64FromString("\xC3\xA9t\xC3\xA9"), std::string("w6l0w6k="));
}

TEST(Base64UtilTest, DecodingToTextStopsAtZeroAndChecksUtf8)
{
    EXPECT_EQ(Base64Util::decodeBase64FromStringAsString("w6l0w6k="), std::string("\xC3\xA9t\xC3\xA9"));
    // "QQBC" decodes to the bytes 41 00 42, so the text ends after "A".
    EXPECT_EQ(Base64Util::decodeBase64FromStringAsString("QQBC"), std::string("A"));
    // This decodes to the single byte FF, which is not UTF-8; the next input already fails as
    // Base64.
    EXPECT_FALSE(Base64Util::decodeBase64FromStringAsString("/w=="));
    EXPECT_FALSE(Base64Util::decodeBase64FromStringAsString("Q*"));
}

TEST(StringConversionsTest, Utf8TextBecomesAPlatformStringOnlyWhenValid)
{
    // The explicit length 4 keeps the zero byte and the FF behind it in the string.
    const std::pair<std::string, boost::optional<std::string>> cases[] = {
        {"", std::string()},
        {"plain", std::string("plain")},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", std::string("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")},
        {std::string("ab\0\xff", 4), std::string("ab")},
        {"\xff", boost::none},
        {"\xC3", boost::none},
        {"\xC0\xAF", boost::none},         // overlong "/"
        {"\xED\xA0\x80", boost::none},     // surrogate
        {"\xF4\x90\x80\x80", boost::none}, // past U+10FFFF
        {"a\x80", boost::none},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(toString(text), expected);
    }
}

} // namespace
