/*
 * Takes URLs apart by plain text scanning. parseAbsoluteURL is strict: it checks the scheme, the
 * characters and the percent escapes before it splits anything, and leaves the path encoded.
 * pathComponentsWithSlashesTrimmed accepts any text, finds the path with pathOf, cuts it at
 * slashes and decodes each segment.
 */
#include "Halvik/Util/URLExtensions.h"

#include "Halvik/Util/HexDigit.h"

namespace Halvik::URLExtensions {

namespace {
std::string pathOf(const std::string& url)
{
    std::string rest = url.substr(0, url.find_first_of("?#"));
    const size_t colon = rest.find(':');
    const size_t slash = rest.find('/');
    // A colon after the first slash belongs to the path, as in "a/b:c".
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
        rest.erase(0, colon + 1); // the scheme
    }
    if (rest.rfind("//", 0) == 0) {
        const size_t pathStart = rest.find('/', 2); // after the authority
        return pathStart == std::string::npos ? std::string() : rest.substr(pathStart);
    }
    return rest;
}

std::string percentDecoded(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexDigitValue(s[i + 1]) >= 0 && hexDigitValue(s[i + 2]) >= 0) {
            out += char(hexDigitValue(s[i + 1]) << 4 | hexDigitValue(s[i + 2]));
            // Skipping both digits keeps decoded output from being decoded again: "%2541" gives
            // "%41". An incomplete escape is copied as it stands.
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}
bool isSchemeCharacter(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

// Unreserved, general and sub-delimiters, and "%" (checked on its own).
bool isURLCharacter(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    static const std::string allowed = "-._~:/?#[]@!$&'()*+,;=%";
    return allowed.find(c) != std::string::npos;
}
} // namespace

std::optional<AbsoluteURL> parseAbsoluteURL(const std::string& text)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
        return std::nullopt;
    }
    for (size_t i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(text[i], i == 0)) {
            return std::nullopt;
        }
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (!isURLCharacter(text[i])) {
            return std::nullopt;
        }
        if (text[i] == '%' && (i + 2 >= text.size() || hexDigitValue(text[i + 1]) < 0 || hexDigitValue(text[i + 2]) < 0)) {
            return std::nullopt;
        }
    }
    AbsoluteURL url;
    url.scheme = text.substr(0, colon);
    // Without "?" or "#" the count is npos less a little, still beyond the end, and substr stops
    // at the end of the text.
    std::string rest = text.substr(colon + 1, text.find_first_of("?#", colon + 1) - (colon + 1));
    if (rest.rfind("//", 0) == 0) {
        const size_t end = rest.find('/', 2);
        std::string authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        url.path = end == std::string::npos ? std::string() : rest.substr(end);
        // User information must go before the port search, which would stop at its colon:
        // "u:p@h:80" becomes "h:80", then "h".
        if (const size_t at = authority.rfind('@'); at != std::string::npos) {
            authority.erase(0, at + 1);
        }
        // A bracketed address has colons of its own, so it is cut after the bracket: "[::1]:80"
        // gives "[::1]".
        if (!authority.empty() && authority.front() == '[') {
            const size_t close = authority.find(']');
            if (close == std::string::npos) {
                return std::nullopt;
            }
            authority.erase(close + 1);
        } else if (const size_t port = authority.find(':'); port != std::string::npos) {
            authority.erase(port);
        }
        url.host = authority;
    } else {
        url.path = rest;
    }
    return url;
}

std::vector<std::string> pathComponentsWithSlashesTrimmed(const std::string& url)
{
    // The platform's path components: "/" first for an absolute path, then
    // the non-empty segments; a trailing slash adds no component.
    std::vector<std::string> components;
    const std::string path = pathOf(url);
    size_t from = 0;
    while (from < path.size()) {
        size_t to = path.find('/', from);
        if (to == std::string::npos) {
            to = path.size();
        }
        if (to > from) {
            // Decoding after the cut keeps an escaped slash inside its segment: "/a%2Fb//c/" gives
            // "a/b" and "c".
            components.push_back(percentDecoded(path.substr(from, to - from)));
        }
        from = to + 1;
    }
    return components;
}

} // namespace Halvik::URLExtensions
