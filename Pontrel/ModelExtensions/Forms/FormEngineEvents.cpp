/*
 * Holds the event members that need more than one lookup in the JSON. Events the app builds wrap a
 * button's own object, so the engine gets back the state it described. The readers check the kind
 * at each level and answer absent at the first mismatch; those that need a core type go through
 * JSON text, which is the form the core types read.
 */
#include "Pontrel/ModelExtensions/Forms/FormEngineEvents.h"

#include "Pontrel/ModelExtensions/Forms/ToJsonString.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/generated/Wrappers/Rest.h"
#include "Pontrel/generated/Wrappers/ServerModel_UsersAndGroups.h"

#include "Halvik/Platform/Json/JsonService.h"
#include "Halvik/Platform/PlatformServices.h"

namespace Pontrel {

// A button {"id":"save"} gives {"buttonState":{"id":"save"}}.
WorkflowButtonClickedEvent::WorkflowButtonClickedEvent(const FormEngineButtonState& buttonState)
    : FormEngineEvent(Halvik::JsonObject{{"buttonState", buttonState.json()}})
{
}

DetailButtonClickedEvent::DetailButtonClickedEvent(const std::string& detailId, const FormEngineButtonState& buttonState)
    : FormEngineEvent(Halvik::JsonObject{{"detailId", detailId}, {"buttonState", buttonState.json()}})
{
}

// The choice depends on presence, not content: a "uuid" that is missing or not a text falls
// through to "guid".
std::optional<std::string> OpenFormRequestedEvent::uuid() const
{
    if (auto uuid = getString("uuid")) {
        return uuid;
    }
    return getString("guid");
}

std::optional<FormEngineSearchRequest> SearchRequestedEvent::request() const
{
    auto object = getObject("request");
    if (!object) {
        return std::nullopt;
    }
    return FormEngineSearchRequest(std::move(*object));
}

std::optional<std::vector<std::string>> SearchRequestedEvent::locationIds() const
{
    auto array = getArray("locationIds");
    if (!array) {
        return std::nullopt;
    }
    std::vector<std::string> ids;
    for (const auto& element : *array) {
        // One wrong element discards the whole list, so ["a", 7] reads as absent and not as ["a"].
        // An empty array is different: it gives a present, empty list.
        if (!element.is_string()) {
            return std::nullopt;
        }
        ids.push_back(element.get<std::string>());
    }
    return ids;
}

std::optional<LocationDataList> PresentMapRequestedEvent::locations() const
{
    const auto object = getObject("locations");
    if (!object) {
        return std::nullopt;
    }
    // The expected shape is {"locations":{"locations":[...]}}; the inner array alone is passed on.
    const auto inner = object->find("locations");
    if (inner == object->end() || !inner->second.is_array()) {
        return std::nullopt;
    }
    const auto& services = ApplicationServices::instance()->platformServices;
    const auto text = services && services->jsonService()
                          ? services->jsonService()->stringify(inner->second.get_ref<const Halvik::JsonArray&>())
                          : std::nullopt;
    if (!text) {
        return std::nullopt;
    }
    LocationDataList list;
    list.deserialise(*text);
    return list;
}

std::shared_ptr<UserAndGroupSearchRequest> UserSearchRequestedEvent::searchRequest() const
{
    // Events are shared between threads, so the flag and the request change together under the
    // event's lock. Two first readers at once still get the same request object.
    return synchronized(*this, [&] {
        if (!searchRequestRead_) {
            // Set before the attempt, so a failure at one of the steps below is kept as null and
            // not tried again on the next read.
            searchRequestRead_ = true;
            if (auto object = getObject("searchRequest")) {
                if (auto text = stringifyForForms(*object)) {
                    if (auto document = Pontrel::JsonWrapper::make(*text)) {
                        searchRequest_ = UserAndGroupSearchRequest::make(document);
                    }
                }
            }
        }
        return searchRequest_;
    });
}

void UserSearchRequestedEvent::setSearchRequest(std::shared_ptr<UserAndGroupSearchRequest> request)
{
    synchronized(*this, [&] {
        // Marks the request as read, so a later searchRequest() returns this one and does not
        // build another from the JSON over it. Setting null therefore also sticks.
        searchRequestRead_ = true;
        searchRequest_ = std::move(request);
    });
}

} // namespace Pontrel
