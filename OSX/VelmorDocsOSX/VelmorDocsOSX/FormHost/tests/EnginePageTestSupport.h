#pragma once
// Helpers of the tests on the real page over the project's engine page
// (engine/): loading it, reading values back through JSON, and the calls
// its engine recorded.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/FormHost/FormEnginePage.h"

#include "Halvik/Util/BaseError.h"
#include "TestSupport/Qt/QtTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace FormHostTest {

template <class T>
bool pageSettled(const Halvik::PromisePtr<T>& promise)
{
    return VelmorTest::pumpQtUntil([&] { return !promise->pending(); }, std::chrono::seconds(30));
}

template <class T>
std::string rejection(const Halvik::PromisePtr<T>& promise)
{
    if (!promise->rejected()) {
        return "not rejected";
    }
    return Halvik::errorMessage(promise->error()).value_or(Halvik::errorDescription(promise->error()));
}

// The value of an expression in the page, through JSON.
inline Halvik::JsonValue pageValue(VelmorFormHost::FormEnginePage& page, const std::string& expression)
{
    const auto text = page.executeJavascriptForString("JSON.stringify(" + expression + ")");
    if (!pageSettled(text) || !text->fulfilled()) {
        return Halvik::JsonValue::value_t::discarded;
    }
    return Halvik::JsonValue::parse(*text->value());
}

// The engine page loaded from the folder with its web channel ready; none,
// with a test failure, when it did not get there.
inline std::shared_ptr<VelmorFormHost::FormEnginePage> loadedEnginePage(const std::string& folder)
{
    VelmorTest::qtApplication();
    auto page = std::make_shared<VelmorFormHost::FormEnginePage>(folder);
    const auto loaded = page->load("form.html");
    if (!pageSettled(loaded) || loaded->value() != true) {
        ADD_FAILURE() << "the engine page did not load";
        return nullptr;
    }
    if (!VelmorTest::pumpQtUntil([&] { return pageValue(*page, "window.channelReady") == true; },
                                 std::chrono::seconds(30))) {
        ADD_FAILURE() << "the engine page's web channel did not open";
        return nullptr;
    }
    return page;
}

// The recorded calls of one engine member, each its argument list.
inline std::vector<Halvik::JsonValue> callsOf(VelmorFormHost::FormEnginePage& page, const std::string& name)
{
    std::vector<Halvik::JsonValue> found;
    for (const auto& call : pageValue(page, "calls")) {
        if (call["name"] == name) {
            found.push_back(call["args"]);
        }
    }
    return found;
}

} // namespace FormHostTest
