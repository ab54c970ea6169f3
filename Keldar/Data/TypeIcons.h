#pragma once
// The icon that stands for a content type ("r:DefaultPDFDocument.png"; the
// "r:" prefix marks an icon among the application's own resources), from a
// fixed table keyed by the ContentTypes constants. Filled on the first lookup
// under its own once flag and only read afterwards; any thread may call.
// Lookups are exact, case-sensitive whole strings.

#include <string>

namespace TypeIcons {

// The icon name, or the empty string and a WARN line for a content type
// without an icon of its own (the empty one included).
std::string iconForType(const std::string& contentType);

} // namespace TypeIcons
