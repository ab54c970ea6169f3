#pragma once
// Joining a path text and one component, as node items build their full
// paths: white space and line breaks around either part go, and exactly one
// "/" separates them unless the base already ends with one.

#include <string>

namespace Pontrel {

// A base of nothing but white space gives the trimmed component alone; an
// empty component gives the base followed by "/".
std::string appendingPathComponent(const std::string& base, const std::string& component);

} // namespace Pontrel
