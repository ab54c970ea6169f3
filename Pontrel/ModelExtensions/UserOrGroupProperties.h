#pragma once
// What the library screens show of a directory entry (a user or a group),
// read from the core at every call. Included at the end of the wrapper's
// generated header.

#include "Pontrel/generated/Wrappers/Forward.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Pontrel {

// Nothing (not empty text) when the entry has no name.
std::optional<std::string> name(const UserOrGroup& entry);
// Nothing when the entry has no mail address.
std::optional<std::string> email(const UserOrGroup& entry);
// 0 when the entry has no id.
std::int64_t identifier(const UserOrGroup& entry);

} // namespace Pontrel
