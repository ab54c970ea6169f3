/*
 * Escapes text byte by byte: encode asks one predicate about each byte and builds a numeric
 * reference only for those that need it, copying the rest.
 */
#include "Halvik/Util/Html.h"

#include <unicode/utf8.h>

namespace Halvik {

namespace {
bool needsEscaping(char32_t c)
{
    switch (c) {
    case '!': case '"': case '$': case '%': case '&': case '\'': case '+': case ',': case '<':
    case '=': case '>': case '@': case '[': case ']': case '`': case '{': case '}':
        return true;
    default:
        return false;
    }
}
} // namespace

std::string Html::escapingIfNeeded(char32_t scalar)
{
    if (needsEscaping(scalar)) {
        // The reference uses the decimal code, so '&' (38) becomes "&#38;".
        return "&#" + std::to_string(uint32_t(scalar)) + ";";
    }
    std::string out;
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, U8_MAX_LENGTH, UChar32(scalar), error);
    // U8_APPEND sets the error flag for a surrogate or a value above 0x10FFFF; such a scalar gives
    // an empty string.
    if (!error) {
        out.assign(reinterpret_cast<const char*>(buffer), size_t(length));
    }
    return out;
}

std::string Html::encode(const std::string& text)
{
    // Every character that changes is ASCII, so the other bytes (and any
    // malformed sequence) are copied as they are.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Going through unsigned char keeps a byte such as 0xC3 at 195; a signed char would widen
        // to a huge scalar.
        if (needsEscaping(char32_t((unsigned char)c))) {
            out += escapingIfNeeded(char32_t((unsigned char)c));
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace Halvik
