#pragma once
// Path helpers on URL texts. Pure; any thread.

#include <string>
#include <vector>

namespace Halvik::URLExtensions {

// The path's components, percent-decoded, without a leading "/" and
// without a trailing "/" component ("https://h/a/b/" gives "a", "b"). The
// path is what follows the scheme and authority, up to "?" or "#".
std::vector<std::string> pathComponentsWithSlashesTrimmed(const std::string& url);

} // namespace Halvik::URLExtensions
