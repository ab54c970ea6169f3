/*
 * Edits, searches, counts and pads UTF-8 text by user-perceived characters. ASCII without CR takes
 * a byte-indexed shortcut in subString and countCharacters; other text goes through an ICU UTF-16
 * string and its grapheme boundaries. The index, prefix, suffix and caseless searches compare
 * decomposed copies, whose offsets do not fit the input, so a position travels back as a character
 * count and subString does the cutting. splitWithString and replace match raw bytes instead, and
 * so tell composed and decomposed spellings apart.
 */
#include "Halvik/Util/StringExtensions.h"

#include "Halvik/Util/Html.h"
#include "Halvik/Util/Regex.h"
#include "Halvik/Util/UnicodeText.h"
#include "Halvik/Util/UserLocale.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace Halvik::StringExtensions {

using UnicodeText::GraphemeBoundaries;

namespace {
// Plain ASCII without CR (CR LF is one character) counts one byte per character.
bool isOneBytePerCharacter(const std::string& text)
{
    // The cast matters where char is signed: a byte such as 0xC3 would be negative, pass the test
    // below 0x80 and be taken for ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80 && c != '\r'; });
}

const icu::Normalizer2& nfd()
{
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFDInstance(status); // process-wide, never null for built-in data
}

// Decomposition gives equivalent spellings the same units: U+00E9 and "e" followed by U+0301 both
// become the latter pair. If ICU reports an error the text comes back as it was, and the search
// compares the spelling as given.
icu::UnicodeString decomposed(const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = nfd().normalize(text, status);
    return U_SUCCESS(status) ? out : text;
}

// UTF-16 offset of the first (or last) occurrence of needle in haystack
// that starts and ends on character boundaries; both already decomposed.
std::optional<int32_t> findWhole(const icu::UnicodeString& haystack, const GraphemeBoundaries& boundaries,
                                 const icu::UnicodeString& needle, bool backward)
{
    const int32_t len = needle.length();
    if (len == 0) {
        return std::nullopt;
    }
    int32_t pos = backward ? haystack.lastIndexOf(needle) : haystack.indexOf(needle);
    while (pos >= 0) {
        // Both ends must be tested: "e" is found at 0 in a decomposed "é", but offset 1 lies
        // before the combining accent, so this is no whole character and the search goes on.
        if (boundaries.isBoundary(pos) && boundaries.isBoundary(pos + len)) {
            return pos;
        }
        // The next candidate starts at least one unit earlier but may overlap this one. With pos 5
        // and len 2 the range covers units 0 to 5, so a match can start at 4 at the latest. At pos
        // 0 nothing earlier is left, and -1 ends the loop.
        pos = backward ? (pos == 0 ? -1 : haystack.lastIndexOf(needle, 0, pos + len - 1))
                       : haystack.indexOf(needle, pos + 1);
    }
    return std::nullopt;
}

std::optional<int64_t> characterIndexOf(const std::string& text, const std::string& of, bool backward)
{
    if (of.empty()) {
        return std::nullopt;
    }
    const icu::UnicodeString haystack = decomposed(UnicodeText::fromUTF8(text));
    const GraphemeBoundaries boundaries(haystack);
    auto pos = findWhole(haystack, boundaries, decomposed(UnicodeText::fromUTF8(of)), backward);
    if (!pos) {
        return std::nullopt;
    }
    // The offset counts units of the decomposed copy and would miss its place in the caller's
    // text; a character index can be handed to subString.
    return boundaries.characterAtOrBefore(*pos);
}

bool isWhiteSpace(UChar32 c)
{
    // U8_NEXT and U8_PREV give a negative value for malformed bytes. These do not count as white
    // space, so trim stops there and keeps them.
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// Appends w to s until it holds at least `length` characters; stops when an
// append adds no character (a combining-only or empty padding).
std::string padded(std::string s, int64_t length, const std::string& w)
{
    int64_t count = countCharacters(s);
    while (count < length) {
        s += w;
        // Counted afresh because the padding may join the character before it. Padding "a" to 4
        // with "xy" counts 1, 3, 5: whole copies are appended, so the result can be longer than
        // asked.
        const int64_t next = countCharacters(s);
        if (next <= count) {
            break;
        }
        count = next;
    }
    return s;
}
} // namespace

std::vector<std::string> splitWithString(const std::string& text, const std::string& separator)
{
    if (separator.empty()) {
        return {text};
    }
    std::vector<std::string> pieces;
    size_t from = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
        // Neighbouring separators give an empty piece: in "a,,b" the second comma is found at 2,
        // where from already stands.
        pieces.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

std::string replace(const std::string& text, const std::string& target, const std::string& replacement)
{
    if (target.empty()) {
        return text;
    }
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(target); at != std::string::npos; at = text.find(target, from)) {
        out.append(text, from, at - from);
        // The search runs over text and not over out, so inserted text is not searched again:
        // "aaa" with "aa" replaced by "a" gives "aa".
        out += replacement;
        from = at + target.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::string replaceAll(const std::string& text, const std::string& pattern, const std::string& replacement)
{
    return Regex::compile(pattern)->replaceAll(text, replacement);
}

std::string subString(const std::string& text, int64_t start, std::optional<int64_t> end)
{
    if (isOneBytePerCharacter(text)) {
        const auto n = int64_t(text.size());
        const int64_t s = std::clamp<int64_t>(start, 0, n);
        // Raising end to s before limiting it to n keeps e - s from going negative. For "hello",
        // start 3 and end 1 give s = e = 3 and an empty result; start 1 and end 3 give "el".
        const int64_t e = end ? std::min(std::max(*end, s), n) : n;
        return text.substr(size_t(s), size_t(e - s));
    }
    const icu::UnicodeString u = UnicodeText::fromUTF8(text);
    const GraphemeBoundaries boundaries(u);
    const int64_t n = boundaries.count();
    const int64_t s = std::clamp<int64_t>(start, 0, n);
    const int64_t e = end ? std::min(std::max(*end, s), n) : n;
    return UnicodeText::toUTF8(u, boundaries.offset(s), boundaries.offset(e));
}

std::string stringAt(const std::string& text, int64_t index)
{
    // Just past either end the result is empty: index -1 becomes the range 0 to 0, and index n the
    // range n to n.
    return subString(text, index, index + 1);
}

std::string left(const std::string& text, int64_t count)
{
    return subString(text, 0, count);
}

std::string right(const std::string& text, int64_t count)
{
    if (count <= 0) {
        return "";
    }
    const int64_t n = countCharacters(text);
    return subString(text, std::clamp<int64_t>(n - count, 0, n));
}

std::string removePrefix(const std::string& text, const std::string& prefix)
{
    if (prefix.empty()) {
        return text;
    }
    const icu::UnicodeString t = decomposed(UnicodeText::fromUTF8(text));
    const icu::UnicodeString p = decomposed(UnicodeText::fromUTF8(prefix));
    if (!t.startsWith(p) || !GraphemeBoundaries(t).isBoundary(p.length())) {
        return text;
    }
    // p.length() measures the decomposed copy, so the cut in the original goes by the number of
    // characters.
    return subString(text, countCharacters(prefix));
}

std::string removeSuffix(const std::string& text, const std::string& suffix)
{
    if (suffix.empty()) {
        return text;
    }
    const icu::UnicodeString t = decomposed(UnicodeText::fromUTF8(text));
    const icu::UnicodeString s = decomposed(UnicodeText::fromUTF8(suffix));
    // endsWith comes first because it fails for a suffix longer than the text, which would make
    // the offset negative. The boundary test keeps a lone combining accent from being taken off
    // its letter.
    if (!t.endsWith(s) || !GraphemeBoundaries(t).isBoundary(t.length() - s.length())) {
        return text;
    }
    return subString(text, 0, countCharacters(text) - countCharacters(suffix));
}

std::string trim(const std::string& text)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = int32_t(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (!isWhiteSpace(c)) {
            break;
        }
        // U8_NEXT has already moved next past the character; begin follows only once that
        // character proved to be white space.
        begin = next;
    }
    int32_t end = length;
    // Stopping at begin gives an empty result for a text of nothing but white space.
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, begin, previous, c);
        if (!isWhiteSpace(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(size_t(begin), size_t(end - begin));
}

std::optional<int64_t> getIndex(const std::string& text, const std::string& of)
{
    return characterIndexOf(text, of, false);
}

std::optional<int64_t> getLastIndex(const std::string& text, const std::string& of)
{
    return characterIndexOf(text, of, true);
}

std::string getStringUpToLastInstance(const std::string& text, const std::string& of)
{
    const auto at = getLastIndex(text, of);
    // With "a/b/c" and "/" the index is 3 and the result "a/b".
    return at ? subString(text, 0, *at) : text;
}

bool caseIndependentContains(const std::string& text, const std::string& other)
{
    if (other.empty()) {
        return false;
    }
    const icu::Locale locale = UserLocale::forCategory("LC_CTYPE");
    const char* language = locale.getLanguage();
    const uint32_t options = (std::strcmp(language, "tr") == 0 || std::strcmp(language, "az") == 0)
                                 ? U_FOLD_CASE_EXCLUDE_SPECIAL_I
                                 : U_FOLD_CASE_DEFAULT;
    // Canonical caseless matching, NFD(fold(NFD(x))), with the locale's
    // lower-casing first: in Turkish "I" + combining dot above is "i".
    auto fold = [&locale, options](const std::string& s) {
        icu::UnicodeString u = decomposed(UnicodeText::fromUTF8(s));
        u.toLower(locale);
        u.foldCase(options);
        // Folding can change length ("ß" becomes "ss", so "Straße" contains "SS") and may leave
        // composed characters, so the text is decomposed again before findWhole compares it.
        return decomposed(u);
    };
    const icu::UnicodeString haystack = fold(text);
    return findWhole(haystack, GraphemeBoundaries(haystack), fold(other), false).has_value();
}

int64_t countCharacters(const std::string& text)
{
    if (isOneBytePerCharacter(text)) {
        return int64_t(text.size());
    }
    return GraphemeBoundaries(UnicodeText::fromUTF8(text)).count();
}

int64_t countBytes(const std::string& text)
{
    return int64_t(text.size());
}

// For a flag of two regional indicators this gives 2, while countUTF16 gives 4, countBytes 8 and
// countCharacters 1.
int64_t countUTF32(const std::string& text)
{
    return UnicodeText::fromUTF8(text).countChar32();
}

int64_t countUTF16(const std::string& text)
{
    return UnicodeText::fromUTF8(text).length();
}

bool empty(const std::string& text)
{
    return text.empty();
}

std::string padRight(const std::string& text, int64_t length, const std::string& withString)
{
    return padded(text, length, withString);
}

std::string padLeft(const std::string& text, int64_t length, const std::string& withString)
{
    const int64_t missing = length - countCharacters(text);
    if (missing <= 0) {
        return text;
    }
    // The padding is built on its own and put in front: "7" to length 3 with "0" lacks 2, giving
    // "00" and then "007".
    return padded("", missing, withString) + text;
}

std::string padLeft(const std::string& text, int64_t length)
{
    return padLeft(text, length, " ");
}

std::string padLeftZeroes(const std::string& text, int64_t length)
{
    return padLeft(text, length, "0");
}

std::optional<int64_t> toInteger(const std::string& text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars takes a minus but no plus, so the plus is skipped by hand; without the check
    // after it, "+-5" would be read as -5.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') {
            return std::nullopt;
        }
    }
    int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, 10);
    // ec covers missing digits and values beyond 64 bits; ptr short of last means trailing text,
    // as in "12a".
    if (ec != std::errc() || ptr != last || first == last) {
        return std::nullopt;
    }
    return value;
}

std::optional<int64_t> toInt64(const std::string& text)
{
    return toInteger(text);
}

bool isNilOrEmpty(const std::optional<std::string>& text)
{
    return !text || text->empty();
}

std::string stringByAppendingNewDelimitedEntry(const std::string& text, const std::optional<std::string>& entry,
                                               const std::string& delimiter)
{
    // Must come before the dereferences below, which need an entry that is present.
    if (isNilOrEmpty(entry)) {
        return text;
    }
    if (text.empty()) {
        return *entry;
    }
    return text + delimiter + *entry;
}

std::string stringByAppendingNewSpaceDelimitedEntry(const std::string& text,
                                                    const std::optional<std::string>& entry)
{
    return stringByAppendingNewDelimitedEntry(text, entry, " ");
}

std::string stringByAppendingNewCommaDelimitedEntry(const std::string& text,
                                                    const std::optional<std::string>& entry)
{
    return stringByAppendingNewDelimitedEntry(text, entry, ", ");
}

std::string htmlEncoded(const std::string& text)
{
    return Html::encode(text);
}

} // namespace Halvik::StringExtensions
