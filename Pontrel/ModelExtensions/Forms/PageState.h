#pragma once
// PageState and Page: read-only views of the engine's page state. Nothing
// is cached: every read goes to the wrapped object again.

#include "Halvik/Platform/Json/JsonWrapper.h"

#include <optional>
#include <string>
#include <vector>

namespace Pontrel {

struct Page {
    Page() = default;
    // Each key looked up once; a value of another kind gives the default.
    explicit Page(const Halvik::JsonObject& json);

    std::optional<std::string> id;
    std::string title;
    bool visible = true;
    bool error = false;
    std::string nextButtonTitle = "Next";
};

class PageState : public Halvik::JsonWrapper {
public:
    PageState() = default;
    explicit PageState(Halvik::JsonObject json) : JsonWrapper(std::move(json)) {}

    bool onlyForwardNavigation() const { return getBool("onlyForwardNavigation").value_or(false); }
    // The objects of "pageDTOs" in order; other elements are skipped.
    std::vector<Page> pages() const;
};

} // namespace Pontrel
