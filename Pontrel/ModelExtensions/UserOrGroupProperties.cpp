/*
 * Each getter is called only after its has-check, so an unset field comes back as nothing or 0,
 * not as the getter's own default.
 */
#include "Pontrel/generated/Wrappers/ServerModel_UsersAndGroups.h"

namespace Pontrel {

std::optional<std::string> name(const UserOrGroup& entry)
{
    return entry.hasName() ? std::optional(entry.getName()) : std::nullopt;
}

std::optional<std::string> email(const UserOrGroup& entry)
{
    return entry.hasEmail() ? std::optional(entry.getEmail()) : std::nullopt;
}

std::int64_t identifier(const UserOrGroup& entry)
{
    return entry.hasId() ? entry.getId() : 0;
}

} // namespace Pontrel
