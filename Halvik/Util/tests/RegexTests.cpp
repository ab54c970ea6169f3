/*
 * Exercises the Regex wrapper from compiling a pattern through matching to reading matches and
 * groups, and replacing by template or by callback. Positions count whole user-visible characters
 * rather than bytes or code units, and the tests hold that rule for combining marks and joined
 * emoji. Malformed patterns and searches that exceed their time limit surface as RegexError. A
 * compiled instance is reused across inputs and shared between threads.
 */
#include "Halvik/Util/Regex.h"
#include "Halvik/iOS/PlatformIOS/RegexMatchesIOS.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace Halvik;

namespace {
// Bundles positions and text so that one comparison checks all three; the stream operator below
// makes a failed check readable. The end is exclusive: "22" in "a1b22" is 3 to 5.
struct Span {
    int64_t start, end;
    std::string text;
    bool operator==(const Span&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Span& s)
{
    return os << "(" << s.start << "," << s.end << ",\"" << s.text << "\")";
}
// A template because matches and groups are different types that are read through the same three
// calls.
template <class T>
Span span(const T& x)
{
    return {x.start(), x.end(), x.text()};
}
} // namespace

TEST(Regex, MatchesReportCharacterPositions)
{
    const auto matches = Regex::compile("\\d+")->match("a1b22");
    ASSERT_EQ(matches->count(), 2);
    const auto all = matches->asArray();
    EXPECT_EQ(span(*all[0]), (Span{1, 2, "1"}));
    EXPECT_EQ(span(*all[1]), (Span{3, 5, "22"}));
    // The pattern has no parentheses, so the only group is group 0, the whole match.
    for (const auto& m : all) {
        ASSERT_EQ(m->groups().size(), 1u);
        EXPECT_EQ(span(*m->groups()[0]), span(*m));
    }
    EXPECT_EQ(span(*matches->firstMatch()), (Span{1, 2, "1"}));
    // Positions outside the match list give an empty result instead of failing.
    EXPECT_FALSE((*matches)[-1]);
    EXPECT_FALSE((*matches)[2]);
}

TEST(Regex, GroupsFollowTheirOpeningParentheses)
{
    const auto m = Regex::compile("(\\w)=(\\d)")->match("x=1")->firstMatch();
    ASSERT_TRUE(m);
    const auto groups = m->groups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(span(*groups[0]), (Span{0, 3, "x=1"}));
    EXPECT_EQ(span(*groups[1]), (Span{0, 1, "x"}));
    EXPECT_EQ(span(*groups[2]), (Span{2, 3, "1"}));

    // A skipped optional group is empty at the match's start; later groups keep their index.
    const auto skipped = Regex::compile("a(x)?(b)")->match("zab")->firstMatch();
    ASSERT_EQ(skipped->groups().size(), 3u);
    EXPECT_EQ(span(*skipped->groups()[1]), (Span{1, 1, ""}));
    EXPECT_EQ(span(*skipped->groups()[2]), (Span{2, 3, "b"}));
}

TEST(Regex, PositionsCountCharactersNotCodeUnits)
{
    // A family emoji: seven code points, eleven UTF-16 units, one character.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    // The emoji are held together by zero-width joiners and count as one character, so the digits
    // start at 1.
    const auto m = Regex::compile("\\d+")->match(family + "42")->firstMatch();
    ASSERT_TRUE(m);
    EXPECT_EQ(span(*m), (Span{1, 3, "42"}));
    // A match that ends inside a character covers the whole character.
    const auto accent = Regex::compile("e")->match("xe\xCC\x81y")->firstMatch();
    // The pattern hits only the "e", but the combining accent after it belongs to the same
    // character and is included in the text.
    EXPECT_EQ(span(*accent), (Span{1, 2, "e\xCC\x81"}));
}

TEST(Regex, WholeStringAndHasMatch)
{
    const auto digits = Regex::compile("\\d+");
    EXPECT_TRUE(digits->match("123")->wholeStringMatches());
    EXPECT_FALSE(digits->match("123a")->wholeStringMatches());
    // A match exists here, but it starts at 1; a whole-string match must cover everything from the
    // start to the end.
    EXPECT_FALSE(digits->match("a123")->wholeStringMatches());
    EXPECT_FALSE(digits->match("")->hasMatch());
    EXPECT_FALSE(digits->match("")->wholeStringMatches());
    EXPECT_TRUE(digits->match("a1")->hasMatch());
}

TEST(Regex, CompileRefusesMalformedPatterns)
{
    try {
        Regex::compile("(");
        FAIL() << "no error";
    } catch (const RegexError& e) {
        // The error text has to quote the refused pattern, quotation marks included.
        EXPECT_NE(std::string(e.what()).find("\"(\""), std::string::npos) << e.what();
    }
    EXPECT_NO_THROW(Regex::compile("\\{\\d\\}"));
    // No options: "." stops at line breaks, "^" anchors at the start of the input only.
    EXPECT_EQ(Regex::compile("a.b")->match("a\nb")->count(), 0);
    EXPECT_EQ(Regex::compile("^x")->match("x\nx")->count(), 1);
    EXPECT_EQ(Regex::compile("X")->match("x")->count(), 0);
}

TEST(Regex, ReplaceAllWithTemplate)
{
    // "%@" has no meaning in a template and is inserted as it stands.
    EXPECT_EQ(Regex::compile("\\{\\d\\}")->replaceAll("a {0} b {1}", "%@"), "a %@ b %@");
    EXPECT_EQ(Regex::compile("(\\w)=\\d")->replaceAll("x=1", "[$1]"), "[x]");
    // An escaped dollar is literal, so only $0 is replaced, by the whole match: "$1<x=1>".
    EXPECT_EQ(Regex::compile("(\\w)=\\d")->replaceAll("x=1", "\\$1<$0>"), "$1<x=1>");
    // Group 2 took no part, so $2 is empty. There is no group 12, so $12 reads as group 1 followed
    // by a "2", giving "a2". $9 names no group and is empty. The "c" lies outside the match and
    // stays.
    EXPECT_EQ(Regex::compile("(a)(b)?")->replaceAll("ac", "[$2|$12|$9]"), "[|a2|]c");
    EXPECT_EQ(Regex::compile("\\d")->replaceAll("none", "x"), "none");
    EXPECT_EQ(Regex::compile("o")->replaceAll("f\xC3\xB6o", "0"), "f\xC3\xB6" "0");
}

TEST(Regex, ReplaceMatchesCallsTheReplacerPerMatch)
{
    const auto digit = Regex::compile("\\d");
    EXPECT_EQ(digit->replaceMatches("a1b2", [](const RegexMatch& m) { return "<" + m.text() + ">"; }),
              "a<1>b<2>");
    // Counts callback runs: without a match the replacer must not be called and the input comes
    // back unchanged.
    int calls = 0;
    EXPECT_EQ(digit->replaceMatches("abc", [&](const RegexMatch&) {
        ++calls;
        return std::string("x");
    }),
              "abc");
    EXPECT_EQ(calls, 0);
    // The text around the match is multi-byte, so a cut at a wrong offset would damage the emoji
    // or the accented letter.
    EXPECT_EQ(digit->replaceMatches("\xF0\x9F\x98\x80" "1\xC3\xA9", [](const RegexMatch&) { return "#"; }),
              "\xF0\x9F\x98\x80#\xC3\xA9");
}

TEST(Regex, TimeLimitTurnsARunawaySearchIntoAnError)
{
    // One match, then unclosed groups that make every later start scan to
    // the end and back: quadratic work for this pattern.
    const std::string pattern = "\\{\\\\\\*\\\\htmltag\\d+[^\\}<]+(<.+?>)\\}";
    // The single complete match: a tag number, at least one other character (the space), a
    // bracketed part and the closing brace.
    std::string input = "{\\*\\htmltag1 <b>}";
    for (int i = 0; i < 2000; ++i) {
        input += "{\\*\\htmltag1 a";
    }
    const auto limited = Regex::compile(pattern, 1);
    // The first match is found early, yet running out of time later must throw rather than return
    // a partial result. The same holds for both ways of replacing.
    EXPECT_THROW(limited->match(input), RegexError);
    EXPECT_THROW(limited->replaceAll(input, "$1"), RegexError);
    EXPECT_THROW(limited->replaceMatches(input, [](const RegexMatch&) { return std::string(); }), RegexError);

    // Within the limit nothing changes.
    const auto generous = Regex::compile(pattern, 5000);
    // Each braced block shrinks to its group 1, "<i>" and "</i>", while "x" and "y" stay.
    const std::string small = "x{\\*\\htmltag4 <i>}y{\\*\\htmltag4 </i>}";
    EXPECT_EQ(generous->match(small)->count(), 2);
    EXPECT_EQ(generous->replaceAll(small, "$1"), "x<i>y</i>");
    // Compiled without a limit argument, the slow search is allowed to finish and finds the one
    // match.
    EXPECT_EQ(Regex::compile(pattern)->match(input)->count(), 1);
}

TEST(Regex, ReplaceMatchesStaysLinearInTheNumberOfMatches)
{
    // Every match cut the whole input anew once: 30,000 matches over 300 KB
    // took minutes. Both the ASCII and the general path are timed.
    std::string body;
    for (int i = 0; i < 30000; ++i) {
        body += "ab1 cdefgh";
    }
    const auto digit = Regex::compile("\\d");
    // The leading two-byte letter makes the second input non-ASCII.
    for (const std::string& input : {body, "\xC3\xA9" + body}) {
        const auto started = std::chrono::steady_clock::now();
        const std::string out = digit->replaceMatches(input, [](const RegexMatch& m) { return "<" + m.text() + ">"; });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Every match gains the two characters "<" and ">", so 30,000 matches add 60,000 bytes.
        EXPECT_EQ(out.size(), input.size() + 2 * 30000);
        EXPECT_EQ(out.substr(out.size() - 12), "ab<1> cdefgh");
        EXPECT_LT(seconds, 15.0);
    }
}

TEST(Regex, EscapeMatchesExactlyTheText)
{
    const auto literal = Regex::compile(Regex::escape("a.b*c"));
    EXPECT_TRUE(literal->match("a.b*c")->wholeStringMatches());
    // Unescaped, the pattern would match this text: "." takes the "x" and "b*" takes "bb".
    EXPECT_FALSE(literal->match("axbbc")->hasMatch());
    const std::string every = "\\^$.|?*+()[]{}/-#&~ x";
    EXPECT_TRUE(Regex::compile(Regex::escape(every))->match(every)->wholeStringMatches());
}

TEST(Regex, OneCompiledInstanceServesManyThreads)
{
    const auto regex = Regex::compile("\\{(\\d)\\}");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Threads share the one regex and only bump an atomic counter; the check runs after all
        // are joined, while both are still in scope.
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                if (regex->replaceAll("a {0} b {1}", "%@") != "a %@ b %@" || regex->match("{1}{2}")->count() != 2) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}
