/*
 * Both functions give the same text for a key, since the second only forwards to the first.
 */
#include "Pontrel/ModelExtensions/Forms/Localized.h"

#include "Pontrel/generated/Wrappers/Localised.h"

namespace Pontrel {

std::string localized(const std::string& key)
{
    return LocalisedString::localised(key);
}

std::string NSLocalizedString(const std::string& key)
{
    return localized(key);
}

} // namespace Pontrel
