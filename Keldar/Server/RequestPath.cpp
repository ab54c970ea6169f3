#include "Keldar/Server/RequestPath.h"

#include "Ostrum/StringUtil.h"

namespace {

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

} // namespace

std::string RequestPath::encodeSegment(const std::string& text)
{
    if (text == ".")
        return "%2E";
    if (text == "..")
        return "%2E%2E";
    // Upper-case hexadecimal digits, as RFC 3986 asks of producers.
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        if (isUnreserved(c)) {
            encoded += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += digits[byte >> 4];
            encoded += digits[byte & 0x0F];
        }
    }
    return encoded;
}

std::string RequestPath::fill(const std::string& pathTemplate, const std::string& placeholder,
                              const std::string& value)
{
    return StringUtil::replaceAll(pathTemplate, placeholder, encodeSegment(value));
}
