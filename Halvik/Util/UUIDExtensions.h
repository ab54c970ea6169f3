#pragma once
// Text forms of UUIDs: upper-case hexadecimal digits in groups of 8, 4, 4, 4
// and 12 joined by "-". Pure; any thread.

#include <boost/uuid/uuid.hpp>

#include <optional>
#include <string>

namespace Halvik::UUIDExtensions {

std::string toString(const boost::uuids::uuid& uuid);
// Absent for an absent text or one that is not exactly 36 characters of
// that form (either letter case is read).
std::optional<boost::uuids::uuid> fromString(const std::optional<std::string>& text);

} // namespace Halvik::UUIDExtensions
