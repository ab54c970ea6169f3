/*
 * Writes objects as JSON text through the service looked up anew on each call, so a missing
 * service and a failed write both end as none, or as empty text from jsonTextOrEmpty.
 */
#include "Pontrel/ModelExtensions/Forms/ToJsonString.h"

#include "Pontrel/application/ApplicationServices.h"

#include "Halvik/Platform/Json/JsonService.h"
#include "Halvik/Platform/PlatformServices.h"

namespace Pontrel {

std::optional<std::string> stringifyForForms(const Halvik::JsonObject& object)
{
    const auto& services = ApplicationServices::instance()->platformServices;
    if (!services || !services->jsonService()) {
        return std::nullopt;
    }
    return services->jsonService()->stringify(object);
}

std::string jsonTextOrEmpty(const Halvik::JsonObject& object)
{
    return stringifyForForms(object).value_or(std::string());
}

} // namespace Pontrel
