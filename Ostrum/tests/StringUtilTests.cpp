/*
 * Pins down the string helpers through tables of inputs and expected results, with most attention
 * to empty text, range limits and bytes outside ASCII. Number parsing comes in two styles: the
 * lenient functions return zero and log one warning on the StringUtil channel, while the strict
 * ones throw boost::bad_lexical_cast. The lenient tests therefore capture the log as well as the
 * result.
 */
#include "Ostrum/StringUtil.h"

#include "TestSupport/Core/CoreLogCapture.h"

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Strings = std::vector<std::string>;

TEST(StringUtilTest, StringToIntReadsWholeNumbersAndLogsEachBadText)
{
    struct Case {
        std::string text;
        std::int32_t expected;
        bool logs;
    };
    // The whole text must be a number, so spaces, separators, a fraction or a hex prefix make it
    // bad. "NA" is the one text here that gives 0 without a warning, and only in upper case.
    // 2147483647 is the largest 32-bit value; one more gives 0 and a warning and does not wrap to
    // a negative number.
    const Case cases[] = {
        {"NA", 0, false},       {"na", 0, true},        {"", 0, true},          {" 5", 0, true},
        {"5 ", 0, true},        {"-17", -17, false},    {"+17", 17, false},     {"0x10", 0, true},
        {"1,000", 0, true},     {"1.0", 0, true},       {"2147483647", 2147483647, false},
        {"2147483648", 0, true}, {"-2147483648", std::numeric_limits<std::int32_t>::min(), false},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the warning of one text from being counted for the
        // next.
        VelmorTest::CoreLogCapture capture;
        EXPECT_EQ(StringUtil::stringToInt(c.text), c.expected) << '"' << c.text << '"';
        const auto lines = capture.onChannel("StringUtil");
        if (c.logs) {
            // ASSERT rather than EXPECT, because lines[0] below must exist.
            ASSERT_EQ(lines.size(), 1u) << '"' << c.text << '"';
            EXPECT_EQ(lines[0].level, "WARN");
            EXPECT_EQ(lines[0].message, "Could not parse string to int. Input string was: " + c.text);
        } else {
            EXPECT_TRUE(lines.empty()) << '"' << c.text << '"';
        }
    }
}

TEST(StringUtilTest, StrictConversionsThrow)
{
    EXPECT_EQ(StringUtil::toInt("-2147483648"), std::numeric_limits<std::int32_t>::min());
    // One past the 32-bit maximum throws here, where stringToInt logs and returns 0.
    EXPECT_THROW(StringUtil::toInt("2147483648"), boost::bad_lexical_cast);
    EXPECT_THROW(StringUtil::toInt("12abc"), boost::bad_lexical_cast);
    EXPECT_THROW(StringUtil::toInt(""), boost::bad_lexical_cast);
    EXPECT_EQ(StringUtil::toLong(std::string("9223372036854775807")), std::numeric_limits<std::int64_t>::max());
    EXPECT_THROW(StringUtil::toLong(std::string("9223372036854775808")), boost::bad_lexical_cast);
    EXPECT_EQ(StringUtil::toLong(std::wstring(L"-42")), -42);
    EXPECT_THROW(StringUtil::toLong(std::wstring(L" 42")), boost::bad_lexical_cast);
}

TEST(StringUtilTest, ToFloatLogsBadTextAndReturnsZero)
{
    {
        VelmorTest::CoreLogCapture capture;
        EXPECT_EQ(StringUtil::toFloat("1.5"), 1.5f);
        EXPECT_EQ(StringUtil::toFloat("-INF"), -std::numeric_limits<float>::infinity());
        // NaN is unequal even to itself, so it can't be checked with EXPECT_EQ.
        EXPECT_TRUE(std::isnan(StringUtil::toFloat("nan")));
        EXPECT_EQ(StringUtil::toFloat("+Infinity"), std::numeric_limits<float>::infinity());
        EXPECT_TRUE(capture.onChannel("StringUtil").empty());
    }
    // "1e" and "1.0e-" begin with a valid number but end inside the exponent. They must fail as a
    // whole and not yield the 1 that a prefix parser would accept.
    for (const std::string bad : {"1.5 ", "1e", "1.0e-", " 1", "abc", ""}) {
        VelmorTest::CoreLogCapture capture;
        EXPECT_EQ(StringUtil::toFloat(bad), 0.0f) << '"' << bad << '"';
        const auto lines = capture.onChannel("StringUtil");
        ASSERT_EQ(lines.size(), 1u) << '"' << bad << '"';
        EXPECT_EQ(lines[0].level, "WARN");
        EXPECT_EQ(lines[0].message, "Could not parse string to float: " + bad);
    }
}

TEST(StringUtilTest, SplitKeepsEmptyFields)
{
    struct Case {
        std::string text;
        std::string delimiters;
        Strings expected;
    };
    // Each character of the delimiter text splits on its own, so "::" is not a two-character
    // separator and "a::b" has an empty field in the middle. A text with n delimiter characters
    // gives n + 1 fields, which is why empty text gives one empty field and not an empty list.
    // With no delimiters the text comes back as a single field.
    const Case cases[] = {
        {"1.2..3", ".", {"1", "2", "", "3"}},
        {"a,b;c", ",;", {"a", "b", "c"}},
        {"", ",", {""}},
        {"a,,b", ",", {"a", "", "b"}},
        {",a,", ",", {"", "a", ""}},
        {"a,b", "", {"a,b"}},
        {"a::b", "::", {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringUtil::split(c.text, c.delimiters), c.expected) << '"' << c.text << '"';
    }
}

TEST(StringUtilTest, ReplaceAllNeverRescansInsertedText)
{
    struct Case {
        std::string text, search, replacement, expected;
    };
    // Matching goes from left to right and continues after the inserted text. Replacing "a" by
    // "aa" in "aa" gives four letters, where a rescan would never end. In "aaa" the first two
    // letters match "aa", which leaves "ba". An empty search text changes nothing.
    const Case cases[] = {
        {"aa", "a", "aa", "aaaa"},
        {"aaa", "aa", "b", "ba"},
        {"a.b.c", ".", "", "abc"},
        {"abc", "", "x", "abc"},
        {"/node/{id}/{id}", "{id}", "7", "/node/7/7"},
        {"", "a", "b", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringUtil::replaceAll(c.text, c.search, c.replacement), c.expected);
        std::string inPlace = c.text;
        StringUtil::replaceAllInPlace(inPlace, c.search, c.replacement);
        EXPECT_EQ(inPlace, c.expected);
    }
}

TEST(StringUtilTest, DoublesPrintWithSeventeenDigits)
{
    // Seventeen significant digits are enough to read any double back unchanged, at the price of
    // texts such as 0.10000000000000001. Trailing zeros are dropped, so 3.0 prints as "3", and the
    // sign of a zero or a NaN is kept.
    const std::pair<double, std::string> cases[] = {
        {0.5, "0.5"},
        {0.1, "0.10000000000000001"},
        {1e20, "1e+20"},
        {3.0, "3"},
        {-0.0, "-0"},
        {1.0 / 3.0, "0.33333333333333331"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(StringUtil::toString(value), expected);
    }
}

TEST(StringUtilTest, IntegersPrintAsPlainDecimals)
{
    // The smallest 64-bit value has no positive counterpart, so printing it by negating first
    // would overflow.
    EXPECT_EQ(StringUtil::toString(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(StringUtil::toString(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(StringUtil::toString(-5), "-5");
    EXPECT_EQ(StringUtil::toString(12345L), "12345");
    EXPECT_EQ(StringUtil::toString(0LL), "0");
}

TEST(StringUtilTest, HexStringIsTwoLowerCaseDigits)
{
    EXPECT_EQ(StringUtil::toHexString(7), "07");
    EXPECT_EQ(StringUtil::toHexString(10), "0a");
    EXPECT_EQ(StringUtil::toHexString(255), "ff");
    EXPECT_EQ(StringUtil::toHexString(0), "00");
}

TEST(StringUtilTest, PrefixSuffixAndSubstringTests)
{
    EXPECT_TRUE(StringUtil::startsWith(std::string(), std::string()));
    EXPECT_TRUE(StringUtil::startsWith(std::string("abc"), std::string("ab")));
    // A prefix or suffix longer than the text is simply no match.
    EXPECT_FALSE(StringUtil::startsWith(std::string("ab"), std::string("abc")));
    EXPECT_FALSE(StringUtil::endsWith(std::string("c"), std::string("abc")));
    EXPECT_TRUE(StringUtil::endsWith(std::string("abc"), std::string()));
    EXPECT_TRUE(StringUtil::startsWith(std::wstring(L"\u00e9t\u00e9"), std::wstring(L"\u00e9")));
    EXPECT_TRUE(StringUtil::endsWith(std::wstring(L"t\u00e9"), std::wstring(L"\u00e9")));
    EXPECT_TRUE(StringUtil::contains("", ""));
    EXPECT_FALSE(StringUtil::contains("", "a"));
    EXPECT_TRUE(StringUtil::contains("abcabd", "abd"));
}

TEST(StringUtilTest, CaseMappingTouchesOnlyAsciiLetters)
{
    // "É" is two UTF-8 bytes that no case mapping here may change.
    EXPECT_EQ(StringUtil::toLower("Straße \xC3\x89T\xC3\xA9"), "straße \xC3\x89t\xC3\xA9");
    EXPECT_EQ(StringUtil::toUpper("abc-\xC3\xA9"), "ABC-\xC3\xA9");
    std::string s = "MiXeD";
    StringUtil::toLowerInPlace(s);
    EXPECT_EQ(s, "mixed");

    // A word starts at the beginning or after a space, tab or newline, but not after an apostrophe
    // or hyphen. The other ASCII letters are lowered. In the fourth title the bytes of "É" already
    // occupy the start of the word, so the "C" after them becomes lower case.
    const std::pair<std::string, std::string> titles[] = {
        {"", ""},
        {"hello  wORLD", "Hello  World"},
        {"o'neil-smith", "O'neil-smith"},
        {"\xC3\x89" "COLE", "\xC3\x89" "cole"},
        {"a\tb\nc", "A\tB\nC"},
    };
    for (const auto& [text, expected] : titles) {
        EXPECT_EQ(StringUtil::toTitleCase(text), expected);
    }
}

TEST(StringUtilTest, SanitizeForConsoleReplacesControlsAndNonAscii)
{
    // Tab and newline survive, while a carriage return becomes a question mark.
    EXPECT_EQ(StringUtil::sanitizeForConsole("a\tb\r\n"), "a\tb?\n");
    // Replacement works byte by byte, so the two UTF-8 bytes of "é" give two question marks.
    EXPECT_EQ(StringUtil::sanitizeForConsole("caf\xC3\xA9"), "caf??");
    // The explicit length is needed because the literal holds a NUL, at which the plain
    // constructor would stop. With its escape byte replaced, "[2J" is ordinary text and no longer
    // a terminal command.
    EXPECT_EQ(StringUtil::sanitizeForConsole(std::string("x\0y\x1b[2J\x7f", 8)), "x?y?[2J\x7f");
}

} // namespace
