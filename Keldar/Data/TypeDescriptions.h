#pragma once
// The kind of document a content type stands for, in words ("PDF Document"),
// from a fixed table keyed by the ContentTypes constants. The table is filled
// on the first lookup under a once flag (a concurrent caller waits; a fill
// that throws leaves the flag unset) and only read afterwards, so any thread
// may call at any time. Lookups are exact, case-sensitive whole strings.

#include <string>

namespace TypeDescriptions {

// The description, possibly empty; an empty or unknown content type gives
// the empty string (an unknown one also a DEBUG line).
std::string descriptionForType(const std::string& contentType);

} // namespace TypeDescriptions
