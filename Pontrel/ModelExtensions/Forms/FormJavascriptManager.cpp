/*
 * Drives the form engine inside a page by composing JavaScript source and handing it to the
 * executor, whose promises deliver an object, a bool, a string or a raw JSON value. Reads convert
 * that result into bridge types, while commands that return void drop their failures. User names,
 * page names and error texts go through toJSString to become string literals; startup options and
 * JSON results are inserted as they stand. Work that the page waits for is finished through the
 * deferreds calls, which name it by its callback index.
 */
#include "Pontrel/ModelExtensions/Forms/FormJavascriptManager.h"

#include "Pontrel/ModelExtensions/Forms/JavascriptExecutor.h"
#include "Pontrel/application/ApplicationServices.h"

#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/Util/Log.h"
#include "Halvik/Util/ToBytes.h"

#include <charconv>
#include <cmath>

namespace Pontrel {

// Takes the JSON service from the application singleton, so the application services and their
// platform services must exist before a manager is constructed.
FormJavascriptManager::FormJavascriptManager(std::shared_ptr<JavascriptExecutor> javascriptExecutor)
    : javascriptExecutor(std::move(javascriptExecutor))
    , jsonService(ApplicationServices::instance()->platformServices->jsonService())
{
}

Halvik::PromisePtr<ButtonStates> FormJavascriptManager::getWorkflowButtons()
{
    // Looking the engine up as a window property gives undefined when it does not exist, where the
    // bare name would throw a ReferenceError. The && then stops before the button manager is
    // touched.
    return javascriptExecutor
        ->executeJavascriptForObject("window['formEngine'] && "
                                     "formEngine.buttonManager.getButtonGroupStates(VelmorForms.ButtonGroup.Workflow)")
        ->thenReturn([](const Halvik::JsonObject& json) { return ButtonStates(json); });
}

Halvik::PromisePtr<ButtonStates> FormJavascriptManager::getDetailViewButtons()
{
    return javascriptExecutor
        ->executeJavascriptForObject("window['formEngine'] && "
                                     "formEngine.buttonManager.getButtonGroupStates(VelmorForms.ButtonGroup.Detail, false)")
        ->thenReturn([](const Halvik::JsonObject& json) { return ButtonStates(json); });
}

Halvik::PromisePtr<PageState> FormJavascriptManager::getPageState()
{
    // The empty handler means that a failure is not reported from here.
    return javascriptExecutor->executeJavascriptForObject("window['formEngine'] && formEngine.getPageState()")
        ->thenReturn([](const Halvik::JsonObject& json) { return PageState(json); })
        ->failed([](const Halvik::ErrorValue&) {});
}

Halvik::PromisePtr<bool> FormJavascriptManager::validate()
{
    // Has no window test in front, so the engine must already exist in the page; otherwise the
    // script itself throws.
    return javascriptExecutor->executeJavascriptForBool("formEngine.validate()");
}

Halvik::PromisePtr<std::string> FormJavascriptManager::getData()
{
    Halvik::Log::trace(*this);
    return javascriptExecutor->executeJavascriptForString("formEngine.serializeToString()");
}

Halvik::PromisePtr<std::string> FormJavascriptManager::getFileDataUrl(const std::string& from, std::int64_t atIndex)
{
    // The index is written as a bare decimal number; only the text argument needs quoting.
    return javascriptExecutor->executeJavascriptForString("formEngine.getFileDataUrl(" + toJSString(from) + ", "
                                                          + std::to_string(atIndex) + ")");
}

Halvik::PromisePtr<DataAndMetadata> FormJavascriptManager::getDataAndMetadata()
{
    // The two scripts run in sequence: metadata is requested only after the data has arrived, and
    // a failure of the first means the second is never sent. The outer callback captures the
    // executor instead of this, and the inner one copies the data because it runs after the outer
    // has returned.
    return getData()->thenPromise([executor = javascriptExecutor](const std::string& data) {
        return executor->executeJavascriptForString("JSON.stringify(formEngine.metadata)")
            ->thenReturn([data](const std::string& metadata) { return DataAndMetadata{data, metadata}; });
    });
}

Halvik::PromisePtr<bool> FormJavascriptManager::getDataHasBeenModified()
{
    return javascriptExecutor->executeJavascriptForBool("formEngine.dataHasBeenModified");
}

void FormJavascriptManager::resetDataHasBeenModified()
{
    Halvik::Log::trace(*this);
    // No promise is returned to the caller, so a failure has to be dropped here.
    javascriptExecutor->executeJavascript("formEngine.resetDataHasBeenModified()")->ignoreUnhandledFailures();
}

Halvik::PromisePtr<bool> FormJavascriptManager::getReadOnly()
{
    return javascriptExecutor->executeJavascriptForBool("(formEngine  === 'undefined') ? false : formEngine.readonly");
}

Halvik::PromisePtr<BackNavigationResult> FormJavascriptManager::maybeHandleBackPress()
{
    return javascriptExecutor->executeJavascriptForObject("formEngine.maybeHandleBackPress()")
        ->thenReturn([](const Halvik::JsonObject& json) { return BackNavigationResult(json); });
}

Halvik::PromisePtr<Halvik::JsonValue> FormJavascriptManager::log(const std::string& message)
{
    return javascriptExecutor->executeJavascript("VelmorForms.log.debug(" + toJSString(message) + ")");
}

Halvik::PromisePtr<Halvik::JsonValue> FormJavascriptManager::warn(const std::string& message)
{
    return javascriptExecutor->executeJavascript("VelmorForms.log.warning(" + toJSString(message) + ")");
}

Halvik::PromisePtr<Halvik::JsonValue> FormJavascriptManager::evalAndLog(const std::string& script)
{
    std::string escaped;
    for (const char c : script) {
        if (c == '"') {
            escaped += '\\';
        }
        escaped += c;
    }
    return javascriptExecutor->executeJavascript("VelmorForms.log.logScriptResult(\"" + escaped + "\")");
}

Halvik::PromisePtr<std::string> FormJavascriptManager::eval(const std::string& script)
{
    return javascriptExecutor->executeJavascriptForString(script);
}

Halvik::PromisePtr<bool> FormJavascriptManager::startup(const Halvik::JsonObject& startupOptions)
{
    // JSON text also serves as a JavaScript object literal, so the options are inserted unquoted.
    // If they cannot be stringified, startup is called with no argument.
    const auto options = jsonService->stringify(startupOptions).value_or(std::string());
    return javascriptExecutor->executeJavascriptForBool("window['formEngine'] && formEngine.startup(" + options + ")");
}

void FormJavascriptManager::assignFormToUser(const std::string& user)
{
    javascriptExecutor->executeJavascript("formEngine.assignFormToUser(" + toJSString(user) + ")")
        ->ignoreUnhandledFailures();
}

void FormJavascriptManager::swapToPage(const std::string& page)
{
    javascriptExecutor->executeJavascript("formEngine.swapToPage(" + toJSString(page) + ")")->ignoreUnhandledFailures();
}

void FormJavascriptManager::resolveDeferredWithString(std::int64_t callbackIndex, const std::string& string)
{
    // A quoted string literal is itself a valid expression, so plain text can share the JSON path.
    resolveDeferredWithJson(callbackIndex, toJSString(string));
}

void FormJavascriptManager::resolveDeferredWithJson(std::int64_t callbackIndex, const std::string& jsonResult)
{
    // The result goes in unquoted and must therefore be a complete JavaScript expression. Index 7
    // with {"a":1} runs VelmorForms.deferreds.resolve( 7, {"a":1} ).
    javascriptExecutor
        ->executeJavascript("VelmorForms.deferreds.resolve( " + std::to_string(callbackIndex) + ", " + jsonResult + " )")
        ->ignoreUnhandledFailures();
}

void FormJavascriptManager::rejectDeferred(std::int64_t callbackIndex, const std::string& error)
{
    // Unlike the result of a resolve, the error is quoted here, so callers pass plain text and the
    // page receives a string.
    javascriptExecutor
        ->executeJavascript("VelmorForms.deferreds.reject( " + std::to_string(callbackIndex) + ", " + toJSString(error)
                            + " )")
        ->ignoreUnhandledFailures();
}

void FormJavascriptManager::appInitComplete()
{
    javascriptExecutor->executeJavascript("formEngine.appInitComplete()")->ignoreUnhandledFailures();
}

Halvik::PromisePtr<FormMessages> FormJavascriptManager::getFormMessages()
{
    // The page turns the messages into text and the JSON service decodes that text on this side.
    // The callback keeps its own copy of the service pointer, so it does not rely on this object.
    return javascriptExecutor->executeJavascriptForString("JSON.stringify(formEngine.schema.getMessages())")
        ->thenReturn([json = jsonService](const std::string& text) {
            return json->decode<FormMessages>(*Halvik::toBytes(text));
        });
}

void FormJavascriptManager::resetDocumentScroll()
{
    // Needs jQuery's $ in the page. The string result is not used.
    javascriptExecutor->executeJavascriptForString("$(document).scrollTop(0)")->ignoreUnhandledFailures();
}

void FormJavascriptManager::setKeyboardHeight(float newHeight)
{
    // Publishes the height as a CSS custom property on the root element, where style rules can
    // read it. A height of 216 sets --keyboard-height to 216.0px.
    javascriptExecutor
        ->executeJavascript("document.documentElement.style.setProperty('--keyboard-height', '"
                            + keyboardHeightText(newHeight) + "px');")
        ->ignoreUnhandledFailures();
}

// Gives the shortest decimal text that reads back as the same float, with ".0" added to whole
// numbers: 336 becomes "336.0" and 0.5 stays "0.5".
std::string keyboardHeightText(float height)
{
    // Handled before to_chars so that every NaN has one spelling, whatever its sign bit.
    if (std::isnan(height)) {
        return "nan";
    }
    if (std::isinf(height)) {
        return height < 0 ? "-inf" : "inf";
    }
    char buffer[64];
    // The shortest form of a float fits easily in 64 characters, so the error code is not
    // examined. to_chars writes no terminating zero, which is why the string is built from the
    // written range.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, height);
    std::string text(buffer, written.ptr);
    // Text made only of digits and a minus sign is a whole number, so "-12" becomes "-12.0". A
    // text with a point or an exponent, such as "1e+10", is left alone.
    if (text.find_first_not_of("-0123456789") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::int64_t deferredRegistrationIndexOf(const Halvik::JsonObject& json)
{
    // The test is for presence, not for the number, so an index of 0 is returned as found. Without
    // an integer under the key the answer is -1, which callers must tell apart from a real index.
    if (const auto index = Halvik::JsonWrapper(json).getInt("deferredRegistrationIndex")) {
        return *index;
    }
    Halvik::Log::debug("Unexpectedly could not get deferredRegistrationIndex from deferred json");
    return -1;
}

} // namespace Pontrel
