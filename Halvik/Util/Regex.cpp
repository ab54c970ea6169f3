/*
 * Compiles patterns with ICU and runs searches and template replacements on UTF-16 text. The
 * compiled pattern and its time limit are shared and never change after construction, while each
 * search creates its own matcher. Both match and replaceAll convert the UTF-8 input and collect
 * all matches through findAll before using any, so a failed search throws without a partial
 * result. Ranges here are UTF-16 offsets, with the whole match first and the capture groups after
 * it.
 */
#include "Halvik/Util/Regex.h"

#include "Halvik/Util/UnicodeText.h"
#include "Halvik/iOS/PlatformIOS/RegexMatchesIOS.h"

#include <unicode/regex.h>

#include <cstring>

namespace Halvik {

struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
    int32_t timeLimit = 0;
};

namespace {
[[noreturn]] void searchFailed(UErrorCode status)
{
    throw RegexError(std::string("Regular expression search failed: ") + u_errorName(status));
}

// The engine's results for every match of the input, left to right; a
// failed search (its time limit passed, say) throws rather than ending early.
std::vector<Regex::RegexMatchesIOS::Ranges> findAll(const icu::RegexPattern& pattern, int32_t timeLimit,
                                                     const icu::UnicodeString& input)
{
    UErrorCode status = U_ZERO_ERROR;
    // The matcher holds the search state, so each call needs its own to let threads share the
    // pattern. It refers to the input without copying it; the input must outlive it.
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    if (U_FAILURE(status)) {
        searchFailed(status);
    }
    // Zero or a negative limit leaves the search unbounded.
    if (timeLimit > 0) {
        matcher->setTimeLimit(timeLimit, status);
    }
    std::vector<Regex::RegexMatchesIOS::Ranges> all;
    const int32_t groups = matcher->groupCount();
    while (matcher->find(status)) {
        Regex::RegexMatchesIOS::Ranges ranges;
        ranges.reserve(size_t(groups) + 1);
        // Runs to groups inclusive because group 0, the whole match, is not in groupCount. A group
        // that took no part is stored as -1, -1.
        for (int32_t g = 0; g <= groups; ++g) {
            ranges.emplace_back(matcher->start(g, status), matcher->end(g, status));
        }
        if (U_FAILURE(status)) {
            searchFailed(status);
        }
        all.push_back(std::move(ranges));
    }
    // find returns false both at the end of the input and on an error; only the status tells them
    // apart.
    if (U_FAILURE(status)) {
        searchFailed(status);
    }
    return all;
}

// Expands a replacement template for one match: "$n" is group n (as many
// digits as still name a group; an unknown group or one that took no part
// gives nothing), "\" makes the next character literal.
void appendTemplate(icu::UnicodeString& out, const icu::UnicodeString& templ, const icu::UnicodeString& input,
                    const Regex::RegexMatchesIOS::Ranges& ranges)
{
    const auto groupCount = int32_t(ranges.size()) - 1;
    for (int32_t i = 0; i < templ.length(); ++i) {
        const char16_t c = templ.charAt(i);
        // A backslash at the very end has nothing to make literal and falls through to be copied
        // itself.
        if (c == u'\\' && i + 1 < templ.length()) {
            out.append(templ.charAt(++i));
            continue;
        }
        // A '$' that is last or not followed by a digit is ordinary text.
        if (c != u'$' || i + 1 >= templ.length() || !u_isdigit(templ.charAt(i + 1))) {
            out.append(c);
            continue;
        }
        int32_t group = templ.charAt(++i) - u'0';
        // Takes another digit only while the number still names a group. With 3 groups, "$12" is
        // group 1 followed by a literal "2"; with 12 groups it is group 12.
        while (i + 1 < templ.length() && u_isdigit(templ.charAt(i + 1))
               && group * 10 + (templ.charAt(i + 1) - u'0') <= groupCount) {
            group = group * 10 + (templ.charAt(++i) - u'0');
        }
        // The first digit is taken unchecked, so "$9" with 3 groups is dropped here, as is a group
        // whose start is -1.
        if (group <= groupCount && ranges[size_t(group)].first >= 0) {
            const auto [from, to] = ranges[size_t(group)];
            out.append(input, from, to - from);
        }
    }
}
} // namespace

Regex::Regex(std::shared_ptr<const Compiled> compiled)
    : nsregex_(std::move(compiled))
{
}

std::shared_ptr<Regex> Regex::compile(const std::string& pattern)
{
    return compile(pattern, 0);
}

std::shared_ptr<Regex> Regex::compile(const std::string& pattern, int32_t timeLimit)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    auto compiled = std::make_shared<Compiled>();
    compiled->pattern.reset(icu::RegexPattern::compile(UnicodeText::fromUTF8(pattern), 0, where, status));
    if (U_FAILURE(status) || !compiled->pattern) {
        throw RegexError("Invalid regular expression pattern \"" + pattern + "\": " + u_errorName(status)
                         + " at offset " + std::to_string(where.offset));
    }
    compiled->timeLimit = timeLimit;
    // The constructor is protected, so make_shared cannot reach it.
    return std::shared_ptr<Regex>(new Regex(std::move(compiled)));
}

std::string Regex::escape(const std::string& text)
{
    static constexpr const char* metacharacters = "\\^$.|?*+()[]{}/-#&~";
    std::string out;
    // Twice the size covers the worst case, in which every character gets a backslash.
    out.reserve(text.size() * 2);
    for (char c : text) {
        // strchr also finds the terminating NUL, so a NUL in the text must be excluded or it would
        // be escaped.
        if (c != '\0' && std::strchr(metacharacters, c)) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::shared_ptr<const RegexMatches> Regex::match(const std::string& input) const
{
    auto matches = findAll(*nsregex_->pattern, nsregex_->timeLimit, UnicodeText::fromUTF8(input));
    // The ranges handed over count UTF-16 units, not the characters the match interfaces count in.
    return std::make_shared<RegexMatchesIOS>(input, std::move(matches));
}

std::string Regex::replaceAll(const std::string& input, const std::string& replacement) const
{
    const icu::UnicodeString text = UnicodeText::fromUTF8(input);
    const auto matches = findAll(*nsregex_->pattern, nsregex_->timeLimit, text);
    if (matches.empty()) {
        // Returning the input itself avoids the trip through UTF-16, so its bytes stay exactly as
        // given.
        return input;
    }
    const icu::UnicodeString templ = UnicodeText::fromUTF8(replacement);
    icu::UnicodeString out;
    int32_t position = 0;
    // Copies the gap before each match, then the expanded template, and continues after the match.
    // For "a1b2" with matches 1-2 and 3-4 and the template "<$0>" this builds "a<1>b<2>".
    for (const auto& ranges : matches) {
        out.append(text, position, ranges.front().first - position);
        appendTemplate(out, templ, text, ranges);
        position = ranges.front().second;
    }
    out.append(text, position, text.length() - position);
    return UnicodeText::toUTF8(out);
}

} // namespace Halvik
