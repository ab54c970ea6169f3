/*
 * Builds Page values from the engine's JSON: pages() makes a new Page for every object in the
 * array, and a key that gives no value leaves the member's default, so a missing "visible" stays
 * true.
 */
#include "Pontrel/ModelExtensions/Forms/PageState.h"

namespace Pontrel {

Page::Page(const Halvik::JsonObject& json)
{
    const Halvik::JsonWrapper page(json);
    id = page.getString("id");
    title = page.getString("title").value_or(title);
    visible = page.getBool("visible").value_or(visible);
    error = page.getBool("error").value_or(error);
    nextButtonTitle = page.getString("nextButtonTitle").value_or(nextButtonTitle);
}

std::vector<Page> PageState::pages() const
{
    std::vector<Page> result;
    for (const auto& element : getArray("pageDTOs").value_or(Halvik::JsonArray())) {
        if (element.is_object()) {
            result.emplace_back(element.get<Halvik::JsonObject>());
        }
    }
    return result;
}

} // namespace Pontrel
