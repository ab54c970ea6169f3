/*
 * Converts between text and numbers and does simple byte-wise edits on strings. Number parsing
 * goes through boost::lexical_cast, either letting its exception out or catching it and answering
 * 0 with a warning. Number formatting goes through std::to_chars, so the process locale has no
 * say. The copying forms of lower-casing and replacing work on a copy through their in-place
 * twins, so each rule lives in one place.
 */
#include "Ostrum/StringUtil.h"

#include "Ostrum/Debug/Channel.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/lexical_cast.hpp>

#include <cctype>
#include <charconv>
#include <system_error>
#include <typeinfo>

namespace StringUtil {

std::int64_t toLong(const std::wstring& s)
{
    return boost::lexical_cast<std::int64_t>(s);
}

std::int64_t toLong(const std::string& s)
{
    return boost::lexical_cast<std::int64_t>(s);
}

std::int32_t toInt(const std::string& s)
{
    // A number outside the 32-bit range throws just like malformed text: "2147483647" converts,
    // "2147483648" does not.
    return boost::lexical_cast<std::int32_t>(s);
}

float toFloat(const std::string& s)
{
    try {
        return boost::lexical_cast<float>(s);
    } catch (const boost::bad_lexical_cast&) {
        ZYR_WARN("StringUtil", "Could not parse string to float: {0}", s);
    }
    return 0.0f;
}

std::int32_t stringToInt(std::string s)
{
    // Tested before the parse, since "NA" would otherwise fail there and log a warning.
    if (s == "NA") {
        return 0;
    }
    try {
        return boost::lexical_cast<std::int32_t>(s);
    } catch (const boost::bad_lexical_cast&) {
        ZYR_WARN("StringUtil", "Could not parse string to int. Input string was: {0}", s);
    }
    return 0;
}

std::vector<std::string> split(std::string s, std::string delimiters)
{
    std::vector<std::string> result;
    // Without token compression neighbouring delimiters give empty fields: "a,,b" split at ","
    // gives "a", "" and "b", and an empty text gives one empty field.
    boost::algorithm::split(result, s, boost::algorithm::is_any_of(delimiters),
                            boost::algorithm::token_compress_off);
    return result;
}

bool startsWith(std::string s, std::string prefix)
{
    return s.starts_with(prefix);
}

bool startsWith(std::wstring s, std::wstring prefix)
{
    return s.starts_with(prefix);
}

bool endsWith(std::string s, std::string suffix)
{
    return s.ends_with(suffix);
}

bool endsWith(std::wstring s, std::wstring suffix)
{
    return s.ends_with(suffix);
}

bool contains(const std::string& s, const std::string& needle)
{
    // An empty needle is found at position 0, so the answer is then true.
    return s.find(needle) != std::string::npos;
}

namespace {

// The classic locale's mapping, whatever the process locale is.
char asciiLower(char c)
{
    // Bytes of multi-byte characters lie outside both letter ranges and pass unchanged.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool asciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <class T> std::string integerText(T value)
{
    // The longest 64-bit value, "-9223372036854775808", takes 20 characters, so the conversion
    // cannot run out of room and its error code needs no check. to_chars writes no terminator; the
    // end pointer gives the length.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string toLower(const std::string& s)
{
    std::string result(s);
    toLowerInPlace(result);
    return result;
}

void toLowerInPlace(std::string& s)
{
    for (char& c : s) {
        c = asciiLower(c);
    }
}

std::string toUpper(const std::string& s)
{
    std::string result(s);
    for (char& c : result) {
        c = asciiUpper(c);
    }
    return result;
}

std::string toTitleCase(const std::string& s)
{
    std::string result;
    result.reserve(s.size());
    bool startOfWord = true;
    for (char c : s) {
        result.push_back(startOfWord ? asciiUpper(c) : asciiLower(c));
        // Only whitespace starts a new word, so "o'neil wELLS-fry" becomes "O'neil Wells-fry".
        startOfWord = asciiSpace(c);
    }
    return result;
}

std::string toHexString(std::uint8_t value)
{
    static const char digits[] = "0123456789abcdef";
    // The high four bits come first: 0xaf gives 10 and 15, hence "af", and 7 gives "07" with its
    // leading zero.
    return {digits[value >> 4], digits[value & 0x0f]};
}

std::string toString(long long value)
{
    return integerText(value);
}

std::string toString(unsigned long long value)
{
    return integerText(value);
}

std::string toString(long value)
{
    return integerText(value);
}

std::string toString(unsigned long value)
{
    return integerText(value);
}

std::string toString(int value)
{
    return integerText(value);
}

std::string toString(double value)
{
    // to_chars is printf's "%.17g" in the classic locale, whatever the
    // process locale says about the decimal point.
    char buffer[64];
    // 17 significant digits tell any two doubles apart, at the price of texts such as
    // "0.10000000000000001" for 0.1. The longest result is about 24 characters, well within the
    // buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    if (result.ec != std::errc()) {
        throw boost::bad_lexical_cast(typeid(double), typeid(std::string));
    }
    return std::string(buffer, result.ptr);
}

std::string replaceAll(const std::string& s, const std::string& search, const std::string& replacement)
{
    std::string result(s);
    replaceAllInPlace(result, search, replacement);
    return result;
}

void replaceAllInPlace(std::string& s, const std::string& search, const std::string& replacement)
{
    // An empty search matches at every position, so the loop below would never end.
    if (search.empty()) {
        return;
    }
    std::string::size_type position = 0;
    while ((position = s.find(search, position)) != std::string::npos) {
        s.replace(position, search.size(), replacement);
        // Skips the inserted text: replacing "a" by "aa" in "aa" goes on at 2, then at 4, and ends
        // with "aaaa" instead of growing for ever.
        position += replacement.size();
    }
}

std::string sanitizeForConsole(const std::string& s)
{
    std::string result(s);
    for (char& c : result) {
        const auto value = static_cast<signed char>(c);
        if (!(value > 31 || value == '\t' || value == '\n')) {
            c = '?';
        }
    }
    return result;
}

} // namespace StringUtil
