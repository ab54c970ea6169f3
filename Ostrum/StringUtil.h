#pragma once
// StringUtil: stateless helpers on byte strings (and, for prefix and suffix
// tests, on wide strings). Every operation works byte by byte and knows
// nothing of multi-byte UTF-8 sequences; case mapping is the classic "C"
// locale's, so only ASCII letters change. Re-entrant: any thread may call
// any operation at any time.

#include <cstdint>
#include <string>
#include <vector>

namespace StringUtil {

// Strict conversions: the whole text must be the number, with an optional
// leading sign and no blanks. These throw boost::bad_lexical_cast.
std::int64_t toLong(const std::wstring& s);
std::int64_t toLong(const std::string& s);
std::int32_t toInt(const std::string& s);

// Lenient forms for untrusted input: a bad text logs one WARN line on the
// channel "StringUtil" and gives 0. stringToInt takes "NA" as 0 silently.
float toFloat(const std::string& s);
std::int32_t stringToInt(std::string s);

// Splits at every occurrence of any one of the delimiter characters; empty
// fields are kept, so the result always holds at least one text.
std::vector<std::string> split(std::string s, std::string delimiters);

bool startsWith(std::string s, std::string prefix);
bool startsWith(std::wstring s, std::wstring prefix);
bool endsWith(std::string s, std::string suffix);
bool endsWith(std::wstring s, std::wstring suffix);
bool contains(const std::string& s, const std::string& needle);

std::string toLower(const std::string& s);
void toLowerInPlace(std::string& s);
std::string toUpper(const std::string& s);
// First byte and every byte after a whitespace byte upper-cased, the rest
// lower-cased.
std::string toTitleCase(const std::string& s);

// Two lower-case hexadecimal digits.
std::string toHexString(std::uint8_t value);

std::string toString(long long value);
std::string toString(unsigned long long value);
std::string toString(long value);
std::string toString(unsigned long value);
std::string toString(int value);
// "%.*g" with 17 digits: exact enough to read back, never shortened.
std::string toString(double value);

// Left to right, without overlap; inserted text is never searched again.
// An empty search changes nothing.
std::string replaceAll(const std::string& s, const std::string& search, const std::string& replacement);
void replaceAllInPlace(std::string& s, const std::string& search, const std::string& replacement);

// Same length; every byte that is not printable ASCII, tab or line feed
// becomes '?', so untrusted text cannot forge or break log lines.
std::string sanitizeForConsole(const std::string& s);

} // namespace StringUtil
