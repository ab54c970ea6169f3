/*
 * Builds the JSON text of each answer handed to the forms engine. The wrapper types hold a JSON
 * object and write it as it stands, the two list types assemble theirs when asked, and nearly all
 * pass through jsonTextOrEmpty. The free functions return the generated records' own text, which
 * FormLibrariesResponse parses again so that it nests as objects rather than quoted strings.
 */
#include "Pontrel/ModelExtensions/Forms/FormEngineResults.h"

#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/generated/Wrappers/ServerModel_FormLibraries.h"
#include "Pontrel/generated/Wrappers/ServerModel_UsersAndGroups.h"
#include "Pontrel/generated/Wrappers/Support.h"

#include "Halvik/Platform/Json/JsonService.h"
#include "Halvik/Platform/PlatformServices.h"

namespace Pontrel {

// Delegates, so that both ways of giving a position set the same three keys.
GeolocationPosition::GeolocationPosition(const Coordinates& location)
    : GeolocationPosition(location.getLatitude(), location.getLongitude(), location.getAccuracy())
{
}

GeolocationPosition::GeolocationPosition(double latitude, double longitude, double accuracy)
{
    setDouble("latitude", latitude);
    setDouble("longitude", longitude);
    setDouble("accuracy", accuracy);
}

std::string GeolocationPosition::toJsonString() const
{
    return jsonTextOrEmpty(json());
}

CreateLinkedFormResult::CreateLinkedFormResult(const std::string& uuid)
{
    setString("uuid", uuid);
}

std::string CreateLinkedFormResult::toJsonString() const
{
    return jsonTextOrEmpty(json());
}

std::string GeolocationAddressResult::toJsonString() const
{
    return jsonTextOrEmpty(json());
}

std::string AddressSearchResult::toJsonString() const
{
    Halvik::JsonArray results;
    for (const auto& result : searchResults) {
        // A null result becomes an empty object, so the array keeps its length and order.
        results.emplace_back(result ? Halvik::JsonValue(result->json()) : Halvik::JsonValue(Halvik::JsonObject()));
    }
    return jsonTextOrEmpty(Halvik::JsonObject{{"searchResults", std::move(results)}});
}

std::string FormLibrariesResponse::toJsonString() const
{
    const auto& services = ApplicationServices::instance()->platformServices;
    // Without a JSON service nothing can be parsed, and each library is written as null.
    const auto service = services ? services->jsonService() : nullptr;
    Halvik::JsonArray parsed;
    for (const auto& library : libraries) {
        std::optional<Halvik::JsonObject> object;
        if (library && service) {
            // The qualification is needed: inside the class, the member toJsonString hides the
            // free functions of that name.
            object = service->parse(Pontrel::toJsonString(*library));
        }
        // A null library or text that does not parse still takes its place, so positions match
        // those in libraries.
        parsed.emplace_back(object ? Halvik::JsonValue(std::move(*object)) : Halvik::JsonValue(nullptr));
    }
    return jsonTextOrEmpty(Halvik::JsonObject{{"libraries", std::move(parsed)}});
}

std::string toJsonString(const FormLibraryDTO& library)
{
    return library.toString();
}

std::string toJsonString(const UserAndGroupSearchResponse& response)
{
    return response.toString();
}

} // namespace Pontrel
