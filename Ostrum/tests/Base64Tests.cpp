/*
 * Checks base64 encoding and decoding against fixed pairs, then against each other over every byte
 * value.
 */
#include "Ostrum/base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64Test, EncodesWithPadding)
{
    // Input length modulo 3 decides the padding: one byte gives two characters and "==", two bytes
    // give three and "=", three bytes give four and none.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {std::string(1, '\0'), "AA=="},
        {"AB", "QUI="},
        {"ABC", "QUJD"},
        {"ABCDEFG", "QUJDREVGRw=="},
        {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64_encode(bytes), text);
        EXPECT_EQ(base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), std::uint32_t(bytes.size())),
                  text);
    }
}

TEST(Base64Test, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet)
{
    // A lone "Q" carries 6 bits, too few for a byte, so nothing comes out. "QUJDRA=junk" stops at
    // the "=": QUJD gives ABC and RA gives D.
    const std::pair<std::string, std::string> cases[] = {
        {"QUJD", "ABC"},  {"QUJD\nREVG", "ABC"}, {"QQ==", "A"}, {"QUI=", "AB"},
        {"Q", ""},        {"*QUJD", ""},         {"", ""},      {"//79", "\xff\xfe\xfd"},
        {"QUJDRA=junk", "ABCD"},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(base64_decode(text), bytes) << text;
    }
}

TEST(Base64Test, RoundTripsEveryByteValue)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += char(i);
    }
    // Lengths 256 down to 251 cover each remainder modulo 3 twice.
    for (std::size_t n = 0; n < 6; ++n) {
        const std::string part = bytes.substr(n);
        EXPECT_EQ(base64_decode(base64_encode(part)), part);
    }
}

} // namespace
