#pragma once
// Path helpers on URL texts. Pure; any thread.

#include <optional>
#include <string>
#include <vector>

namespace Halvik::URLExtensions {

// The path's components, percent-decoded, without a leading "/" and
// without a trailing "/" component ("https://h/a/b/" gives "a", "b"). The
// path is what follows the scheme and authority, up to "?" or "#".
std::vector<std::string> pathComponentsWithSlashesTrimmed(const std::string& url);

// The parts of an absolute URL as RFC 3986 reads them.
struct AbsoluteURL {
    std::string scheme;
    // None without an authority; the authority's host without user
    // information and port (an IP literal keeps its brackets).
    std::optional<std::string> host;
    std::string path;
};

// None unless the text is an absolute URL: a scheme, ":", and only
// characters a URL may hold (every "%" followed by two hexadecimal digits).
std::optional<AbsoluteURL> parseAbsoluteURL(const std::string& text);

} // namespace Halvik::URLExtensions
