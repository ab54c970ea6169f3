#include "OSX/VelmorDocsOSX/PlatformOSX/Text/CppStringAdditions.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(CppStringAdditionsTest, SystemTextStopsAtTheFirstZeroByteAndRefusesWhatIsNotUtf8)
{
    const struct {
        std::string bytes;
        boost::optional<std::string> text;
    } cases[] = {
        {"ab\0cd"s, "ab"s},
        {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"s},
        {"", ""s},
        {"\xC3\x28", boost::none},
        {"\xC0\xAF", boost::none},                 // overlong "/"
        {"\xED\xA0\x80", boost::none},             // a surrogate
        {"ok\0\xFF"s, "ok"s},                      // what follows the zero is not read
    };
    for (const auto& c : cases)
        EXPECT_EQ(cppstring_additions::stringWithstring(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(cppstring_additions::getstring(boost::none), "");
    EXPECT_EQ(cppstring_additions::getstring("ab\0cd"s), "ab");
}

TEST(CppStringAdditionsTest, WideStringsHoldOneCodePointPerUnitAndConvertBack)
{
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9D\x84\x9E"; // "Grüße 𝄞"
    const std::wstring wide = cppstring_additions::getwstring(utf8);
    ASSERT_EQ(wide.size(), 7u);
    EXPECT_EQ(wide[2], wchar_t(0xFC));
    EXPECT_EQ(wide[6], wchar_t(0x1D11E));
    EXPECT_EQ(cppstring_additions::stringWithwstring(wide), utf8);

    EXPECT_EQ(cppstring_additions::stringWithwstring(L"a\0b"s), "a\0b"s);
    EXPECT_EQ(cppstring_additions::getwstring("\xC3\x28"), L"");
    for (const wchar_t invalid : {wchar_t(0xD800), wchar_t(0xDFFF), wchar_t(0x110000), wchar_t(-1)})
        EXPECT_FALSE(cppstring_additions::stringWithwstring(std::wstring(L"a") + invalid)) << int(invalid);
}

TEST(CppStringAdditionsTest, UrlEncodingLeavesOnlyTheUnreservedCharacters)
{
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"x+y=z?", "x%2By%3Dz%3F"},
        {"\xC3\xBC", "%C3%BC"},
        {"azAZ09-_.~", "azAZ09-_.~"},
        {"a b/c", "a%20b%2Fc"},
        {"!#$%&'()*+,/:;=?@[]", "%21%23%24%25%26%27%28%29%2A%2B%2C%2F%3A%3B%3D%3F%40%5B%5D"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cppstring_additions::urlEncoded(c.text), c.encoded) << c.text;
}

} // namespace
