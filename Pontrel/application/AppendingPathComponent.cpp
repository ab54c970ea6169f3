#include "Pontrel/application/AppendingPathComponent.h"

#include "Halvik/Util/StringExtensions.h"

namespace Pontrel {

std::string appendingPathComponent(const std::string& base, const std::string& component)
{
    const std::string trimmedBase = Halvik::StringExtensions::trim(base);
    const std::string trimmedComponent = Halvik::StringExtensions::trim(component);
    if (trimmedBase.empty()) {
        return trimmedComponent;
    }
    // The untrimmed base decides, as node items have always joined.
    const bool endsWithSlash = !base.empty() && base.back() == '/';
    return trimmedBase + (endsWithSlash ? "" : "/") + trimmedComponent;
}

} // namespace Pontrel
