/*
 * Checks the string helpers, whose positions and lengths count user-visible characters, so an
 * accented letter in two code points, a flag or a CR LF pair is one unit. Searching, prefix
 * removal and containment treat canonically equivalent spellings as equal. Out-of-range positions
 * are clamped or give an empty string, and absent results come back as empty optionals.
 * Case-independent search depends on the environment's locale, which one test overrides for its
 * own scope.
 */
#include "Halvik/Util/Regex.h"
#include "Halvik/Util/StringExtensions.h"
#include "Halvik/Util/tests/ScopedLocale.h"

#include <gtest/gtest.h>

using namespace Halvik;
using namespace Halvik::StringExtensions;

namespace {
const std::string eAcute = "e\xCC\x81";                      // e + U+0301
const std::string flagFR = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"; // two regional indicators
// Canonically equal to eAcute but two bytes instead of three, so a test that mixes the two would
// fail under a byte comparison.
const std::string precomposedE = "\xC3\xA9";                  // U+00E9
} // namespace

TEST(StringExtensions, CountsInEachUnit)
{
    EXPECT_EQ(countCharacters(eAcute), 1);
    EXPECT_EQ(countUTF32(eAcute), 2);
    EXPECT_EQ(countUTF16(eAcute), 2);
    EXPECT_EQ(countBytes(eAcute), 3);
    EXPECT_EQ(countCharacters(flagFR), 1);
    // Each regional indicator lies outside the basic plane and takes a surrogate pair, so two of
    // them make four units.
    EXPECT_EQ(countUTF16(flagFR), 4);
    // CR LF is a single character, which leaves "a", the line break and "b".
    EXPECT_EQ(countCharacters("a\r\nb"), 3);
    EXPECT_EQ(countCharacters(""), 0);
    EXPECT_TRUE(empty(""));
    EXPECT_FALSE(empty(" "));
}

TEST(StringExtensions, SubstringsClampTheirPositions)
{
    // Start and end are clamped to the text: -3 becomes 0, 99 becomes 5. A start beyond the end,
    // as in 4 to 2, gives an empty string.
    const struct {
        int64_t start;
        std::optional<int64_t> end;
        std::string out;
    } cases[] = {{2, std::nullopt, "llo"}, {-3, 2, "he"}, {4, 2, ""}, {1, 99, "ello"}, {9, std::nullopt, ""},
                 {0, 5, "hello"}};
    for (const auto& c : cases) {
        EXPECT_EQ(subString("hello", c.start, c.end), c.out) << c.start;
    }
    EXPECT_EQ(stringAt("hello", 5), "");
    EXPECT_EQ(stringAt("hello", -1), "");
    EXPECT_EQ(stringAt("hello", 1), "e");
    EXPECT_EQ(right("hello", 2), "lo");
    EXPECT_EQ(right("hello", 9), "hello");
    EXPECT_EQ(right("hello", 0), "");
    EXPECT_EQ(left("hello", 0), "");
    EXPECT_EQ(left("hello", 3), "hel");
    // Characters, not bytes.
    const std::string word = "caf" + eAcute + flagFR + "!";
    // The word has six characters: c, a, f, the accented letter at 3, the flag at 4 and "!" at 5.
    EXPECT_EQ(subString(word, 3, 4), eAcute);
    EXPECT_EQ(stringAt(word, 4), flagFR);
    EXPECT_EQ(right(word, 2), flagFR + "!");
    EXPECT_EQ(subString("a\r\nb", 1, 2), "\r\n");
}

TEST(StringExtensions, PrefixAndSuffixCompareCanonically)
{
    EXPECT_EQ(removePrefix("hello", "he"), "llo");
    EXPECT_EQ(removePrefix("hello", "x"), "hello");
    EXPECT_EQ(removePrefix("hello", ""), "hello");
    EXPECT_EQ(removeSuffix("hello", "lo"), "hel");
    EXPECT_EQ(removeSuffix("hello", ""), "hello");
    // The prefix is given in three bytes but the text spells it in two. What is removed is the
    // text's own spelling, so the "t" survives.
    EXPECT_EQ(removePrefix(precomposedE + "t" + precomposedE, eAcute), "t" + precomposedE);
    EXPECT_EQ(removeSuffix("caf" + eAcute, precomposedE), "caf");
    // Only whole characters: "e" is not a prefix of "é".
    EXPECT_EQ(removePrefix(eAcute + "x", "e"), eAcute + "x");
}

TEST(StringExtensions, Searches)
{
    EXPECT_EQ(getIndex("hello", "lo"), 3);
    EXPECT_EQ(getLastIndex("hello", "l"), 3);
    EXPECT_EQ(getIndex("hello", "l"), 2);
    // An empty search text is not found at all, rather than found at 0.
    EXPECT_FALSE(getIndex("hello", ""));
    EXPECT_FALSE(getIndex("hello", "L"));
    EXPECT_EQ(getStringUpToLastInstance("a/b/c", "/"), "a/b");
    // Without the separator the whole text comes back, not an empty one.
    EXPECT_EQ(getStringUpToLastInstance("abc", "/"), "abc");
    // Character positions, with canonically equivalent spellings equal.
    EXPECT_EQ(getIndex(flagFR + "caf" + eAcute, precomposedE), 4);
    EXPECT_EQ(getLastIndex(precomposedE + "x" + eAcute, eAcute), 2);
    EXPECT_FALSE(getIndex(eAcute, "e"));
}

TEST(StringExtensions, CaseIndependentContainsFollowsTheLocale)
{
    EXPECT_TRUE(caseIndependentContains("Hello World", "WORLD"));
    // Folding can change the length: the sharp s equals "SS".
    EXPECT_TRUE(caseIndependentContains("Stra\xC3\x9F" "e", "STRASSE"));
    EXPECT_TRUE(caseIndependentContains("CAF" + eAcute, "caf" + precomposedE));
    // An empty search text counts as not contained, in line with getIndex.
    EXPECT_FALSE(caseIndependentContains("Hello", ""));
    EXPECT_FALSE(caseIndependentContains("Hello", "xyz"));
    // Changes LC_ALL for the whole process until the end of this test, so the checks that expect
    // ordinary folding have to come before it.
    VelmorTest::ScopedLocale turkish("tr_TR.UTF-8");
    // Turkish dotted capital I folds to i, the dotless capital I to dotless i.
    EXPECT_TRUE(caseIndependentContains("\xC4\xB0stanbul", "istanbul"));
    EXPECT_FALSE(caseIndependentContains("ISTANBUL", "istanbul"));
}

TEST(StringExtensions, SplitReplaceTrim)
{
    EXPECT_EQ(splitWithString("a, b, , c", ", "), (std::vector<std::string>{"a", "b", "", "c"}));
    // Empty input still gives one empty part. Separators at either end give empty parts too, and
    // an empty separator does not split.
    EXPECT_EQ(splitWithString("", ", "), (std::vector<std::string>{""}));
    EXPECT_EQ(splitWithString(",a,", ","), (std::vector<std::string>{"", "a", ""}));
    EXPECT_EQ(splitWithString("abc", ""), (std::vector<std::string>{"abc"}));
    // Inserted text is not searched again, or this replacement would never end: three letters
    // become six.
    EXPECT_EQ(replace("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(replace("abab", "ab", "x"), "xx");
    EXPECT_EQ(replace("abc", "", "x"), "abc");
    EXPECT_EQ(replace("abc", "B", "x"), "abc");
    // Besides ASCII blanks this strips U+0085, U+00A0, U+2028, U+2029 and U+3000; the space
    // between the letters stays.
    EXPECT_EQ(trim(" \t\n\v\f\r\xC2\x85\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9" "a b\xE3\x80\x80 \r\n"), "a b");
    EXPECT_EQ(trim("   "), "");
    // Unlike replace, replaceAll takes a regular expression, so an unbalanced parenthesis throws.
    EXPECT_EQ(replaceAll("a {0} b {1}", "\\{\\d\\}", "%@"), "a %@ b %@");
    EXPECT_THROW(replaceAll("x", "(", "y"), RegexError);
}

TEST(StringExtensions, Padding)
{
    EXPECT_EQ(padLeft("x", 5, "ab"), "ababx");
    // The padding is added whole until the length is reached, never cut. From 1 character it goes
    // to 3, still short of 4, and then to 5.
    EXPECT_EQ(padLeft("x", 4, "ab"), "ababx");
    EXPECT_EQ(padLeftZeroes("7", 3), "007");
    EXPECT_EQ(padLeft("abc", 2), "abc");
    EXPECT_EQ(padLeft("ab", 4), "  ab");
    EXPECT_EQ(padRight("ab", 4, "."), "ab..");
    EXPECT_EQ(padRight("ab", 5, "xy"), "abxyxy");
    EXPECT_EQ(padLeft(eAcute, 3, "-"), "--" + eAcute);
    // A padding that adds no character stops instead of looping.
    EXPECT_EQ(padRight("a", 3, ""), "a");
    // The combining accent joins the "a", so the count stays at 1 and padding ends after one
    // round.
    EXPECT_EQ(padRight("a", 3, "\xCC\x81"), "a\xCC\x81");
}

TEST(StringExtensions, DecimalConversion)
{
    // Accepts one optional sign followed by ASCII digits and nothing else, not even blanks around
    // them. The int64 limits themselves convert, and one above the maximum gives no value instead
    // of wrapping.
    const struct {
        std::string in;
        std::optional<int64_t> out;
    } cases[] = {
        {"42", 42},
        {"-42", -42},
        {"+42", 42},
        {"0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"4 2", std::nullopt},
        {" 42", std::nullopt},
        {"42 ", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"0x10", std::nullopt},
        {"1.0", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"\xD9\xA4", std::nullopt}, // Arabic-Indic digit four
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toInteger(c.in), c.out) << c.in;
        EXPECT_EQ(toInt64(c.in), c.out) << c.in;
    }
}

TEST(StringExtensions, DelimitedEntries)
{
    EXPECT_EQ(stringByAppendingNewCommaDelimitedEntry("a", "b"), "a, b");
    // The delimiter appears only between two non-empty parts; an absent or empty entry leaves the
    // text as it was.
    EXPECT_EQ(stringByAppendingNewCommaDelimitedEntry("", "b"), "b");
    EXPECT_EQ(stringByAppendingNewCommaDelimitedEntry("a", std::nullopt), "a");
    EXPECT_EQ(stringByAppendingNewCommaDelimitedEntry("a", ""), "a");
    EXPECT_EQ(stringByAppendingNewSpaceDelimitedEntry("a", "b"), "a b");
    EXPECT_EQ(stringByAppendingNewDelimitedEntry("a", "b", "|"), "a|b");
    EXPECT_TRUE(isNilOrEmpty(std::nullopt));
    EXPECT_TRUE(isNilOrEmpty(""));
    EXPECT_FALSE(isNilOrEmpty("x"));
}
