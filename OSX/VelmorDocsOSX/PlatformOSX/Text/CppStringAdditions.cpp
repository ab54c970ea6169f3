#include "OSX/VelmorDocsOSX/PlatformOSX/Text/CppStringAdditions.h"

#include "Halvik/iOS/PlatformIOS/ByteCoding.h"
#include "Ostrum/iOSImpl/StringConversions.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace cppstring_additions {

boost::optional<std::string> stringWithstring(const std::string& utf8)
{
    return toString(utf8);
}

std::string getstring(const boost::optional<std::string>& platformString)
{
    return platformString ? platformString->substr(0, platformString->find('\0')) : std::string();
}

boost::optional<std::string> stringWithwstring(const std::wstring& wide)
{
    std::string utf8;
    utf8.reserve(wide.size());
    for (const wchar_t unit : wide) {
        const auto codePoint = static_cast<std::uint32_t>(unit);
        if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return boost::none;
        }
        std::uint8_t bytes[U8_MAX_LENGTH];
        std::size_t length = 0;
        U8_APPEND_UNSAFE(bytes, length, codePoint);
        utf8.append(reinterpret_cast<const char*>(bytes), length);
    }
    return utf8;
}

std::wstring getwstring(const std::string& platformString)
{
    if (!Halvik::ByteCoding::isValidUTF8(platformString)) {
        return std::wstring();
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(platformString.data());
    std::wstring wide;
    wide.reserve(platformString.size());
    for (std::size_t i = 0; i < platformString.size();) {
        UChar32 codePoint = 0;
        U8_NEXT_UNSAFE(bytes, i, codePoint);
        wide.push_back(static_cast<wchar_t>(codePoint));
    }
    return wide;
}

std::string urlEncoded(const std::string& platformString)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(platformString.size());
    for (const char c : platformString) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                                || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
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

} // namespace cppstring_additions
