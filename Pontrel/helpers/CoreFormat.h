#pragma once
// The core's message templates ("{0} copied to {1}") as printf-style
// templates of the utility library's formatter.

#include "Halvik/Util/FormatArgument.h"

#include <string>
#include <vector>

namespace Pontrel {

// Every one-digit placeholder becomes "%@"; "{12}" and "{x}" stay as they are.
std::string convertCoreFormat(const std::string& coreTemplate);

// Fills the converted template in the order its placeholders appear (the
// digit is not used).
std::string coreFormat(const std::string& coreTemplate, const std::vector<Halvik::FormatArgument>& arguments);

} // namespace Pontrel
