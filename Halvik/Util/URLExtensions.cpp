#include "Halvik/Util/URLExtensions.h"

#include "Halvik/Util/HexDigit.h"

namespace Halvik::URLExtensions {

namespace {
std::string pathOf(const std::string& url)
{
    std::string rest = url.substr(0, url.find_first_of("?#"));
    const size_t colon = rest.find(':');
    const size_t slash = rest.find('/');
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
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}
} // namespace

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
            components.push_back(percentDecoded(path.substr(from, to - from)));
        }
        from = to + 1;
    }
    return components;
}

} // namespace Halvik::URLExtensions
