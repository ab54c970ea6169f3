/*
 * Cuts at the first zero byte before checking, so invalid bytes behind it do not matter.
 */
#include "Ostrum/iOSImpl/StringConversions.h"

#include "Halvik/iOS/PlatformIOS/ByteCoding.h"

boost::optional<std::string> toString(const std::string& utf8)
{
    std::string text = utf8.substr(0, utf8.find('\0'));
    if (!Halvik::ByteCoding::isValidUTF8(text)) {
        return boost::none;
    }
    return text;
}
