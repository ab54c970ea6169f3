#pragma once
// Text helpers on UTF-8 strings. Positions, lengths and counts are in
// user-perceived characters (extended grapheme clusters: a letter with a
// combining accent, or a flag of two regional indicators, is one), unless
// the function's name says otherwise. Prefix, suffix and index searches
// treat canonically equivalent sequences as equal and match whole
// characters only. Out-of-range positions are clamped; nothing throws
// except replaceAll on a malformed pattern or a failed search. Malformed
// UTF-8 is read as U+FFFD. All functions are pure and may run on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Halvik::StringExtensions {

// Cut at every occurrence (left to right, no overlap); empty pieces are
// kept; an empty separator gives the text as the only piece.
std::vector<std::string> splitWithString(const std::string& text, const std::string& separator);
// Every occurrence of target replaced (case-sensitive; empty target: no change).
std::string replace(const std::string& text, const std::string& target, const std::string& replacement);
// Every match of the regular expression replaced by the template ("$n",
// "\" escapes). Throws RegexError for a malformed pattern or a search the
// engine gives up.
std::string replaceAll(const std::string& text, const std::string& pattern, const std::string& replacement);

std::string subString(const std::string& text, int64_t start, std::optional<int64_t> end = std::nullopt);
std::string stringAt(const std::string& text, int64_t index);
std::string left(const std::string& text, int64_t count);
std::string right(const std::string& text, int64_t count);
std::string removePrefix(const std::string& text, const std::string& prefix);
std::string removeSuffix(const std::string& text, const std::string& suffix);
// Without leading and trailing Unicode white space and line breaks.
std::string trim(const std::string& text);

std::optional<int64_t> getIndex(const std::string& text, const std::string& of);
std::optional<int64_t> getLastIndex(const std::string& text, const std::string& of);
// Everything before the last occurrence, or the whole text without one.
std::string getStringUpToLastInstance(const std::string& text, const std::string& of);
// Containment ignoring letter case by the rules of the user's locale.
bool caseIndependentContains(const std::string& text, const std::string& other);

int64_t countCharacters(const std::string& text);
int64_t countBytes(const std::string& text);
int64_t countUTF32(const std::string& text);
int64_t countUTF16(const std::string& text);
bool empty(const std::string& text);

// The padding text must not be empty.
std::string padRight(const std::string& text, int64_t length, const std::string& withString);
std::string padLeft(const std::string& text, int64_t length, const std::string& withString);
std::string padLeft(const std::string& text, int64_t length);
std::string padLeftZeroes(const std::string& text, int64_t length);

// An optional sign and ASCII digits covering the whole text, fitting 64 bits.
std::optional<int64_t> toInteger(const std::string& text);
std::optional<int64_t> toInt64(const std::string& text);

bool isNilOrEmpty(const std::optional<std::string>& text);

// text + delimiter + entry; an absent or empty entry leaves text unchanged,
// an empty text gives the entry alone.
std::string stringByAppendingNewDelimitedEntry(const std::string& text, const std::optional<std::string>& entry,
                                               const std::string& delimiter);
std::string stringByAppendingNewSpaceDelimitedEntry(const std::string& text,
                                                    const std::optional<std::string>& entry);
std::string stringByAppendingNewCommaDelimitedEntry(const std::string& text,
                                                    const std::optional<std::string>& entry);

std::string htmlEncoded(const std::string& text);

} // namespace Halvik::StringExtensions
