#pragma once
// FormJavascriptManager: the app's calls into a running forms engine. Each
// operation builds one script, runs it through the host's executor (held
// strongly) and maps the value it yields; a script's failure rejects the
// operation's promise as the executor rejected it, and operations without a
// result drop the executor's promise. No state besides its two fields, no
// lock: any thread may call.
//
// FormEngineDeferred<T>: the app's handle on one engine request that waits
// for an answer of type T, by the index the engine gave it (-1 without one).

#include "Pontrel/ModelExtensions/Forms/BackNavigationResult.h"
#include "Pontrel/ModelExtensions/Forms/ButtonStates.h"
#include "Pontrel/ModelExtensions/Forms/FormMessages.h"
#include "Pontrel/ModelExtensions/Forms/PageState.h"
#include "Pontrel/ModelExtensions/Forms/ToJsonString.h"

#include "Halvik/Async/Promise.h"
#include "Halvik/Platform/Json/JsonService.h"
#include "Halvik/Platform/Json/JsonTypes.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>

namespace Pontrel {

class JavascriptExecutor;

struct DataAndMetadata {
    const std::string data;
    const std::string metadata;
};

class FormJavascriptManager {
public:
    explicit FormJavascriptManager(std::shared_ptr<JavascriptExecutor> javascriptExecutor);
    virtual ~FormJavascriptManager() = default;

    virtual Halvik::PromisePtr<ButtonStates> getWorkflowButtons();
    virtual Halvik::PromisePtr<ButtonStates> getDetailViewButtons();
    virtual Halvik::PromisePtr<PageState> getPageState();
    virtual Halvik::PromisePtr<bool> validate();
    virtual Halvik::PromisePtr<std::string> getData();
    virtual Halvik::PromisePtr<std::string> getFileDataUrl(const std::string& from, std::int64_t atIndex);
    // The metadata script runs only once the data arrived.
    virtual Halvik::PromisePtr<DataAndMetadata> getDataAndMetadata();
    virtual Halvik::PromisePtr<bool> getDataHasBeenModified();
    virtual void resetDataHasBeenModified();
    virtual Halvik::PromisePtr<bool> getReadOnly();
    virtual Halvik::PromisePtr<BackNavigationResult> maybeHandleBackPress();
    virtual Halvik::PromisePtr<Halvik::JsonValue> log(const std::string& message);
    virtual Halvik::PromisePtr<Halvik::JsonValue> warn(const std::string& message);
    // The engine's logger evaluates the script and logs its result; only
    // double quotes are escaped on the way.
    virtual Halvik::PromisePtr<Halvik::JsonValue> evalAndLog(const std::string& script);
    virtual Halvik::PromisePtr<std::string> eval(const std::string& script);
    // Options written as one JSON object (the empty text when they cannot be).
    virtual Halvik::PromisePtr<bool> startup(const Halvik::JsonObject& startupOptions);
    virtual void assignFormToUser(const std::string& user);
    virtual void swapToPage(const std::string& page);
    virtual void resolveDeferredWithString(std::int64_t callbackIndex, const std::string& string);
    // The JSON text goes into the script as it is, an object literal.
    virtual void resolveDeferredWithJson(std::int64_t callbackIndex, const std::string& jsonResult);
    virtual void rejectDeferred(std::int64_t callbackIndex, const std::string& error);
    virtual void appInitComplete();
    // Rejected with the decoding error when the text does not fit.
    virtual Halvik::PromisePtr<FormMessages> getFormMessages();
    virtual void resetDocumentScroll();
    virtual void setKeyboardHeight(float newHeight);

    // For the trace lines.
    std::string description() const { return "FormJavascriptManager"; }

    const std::shared_ptr<JavascriptExecutor> javascriptExecutor;
    const Halvik::JsonServicePtr jsonService;
};

// The shortest text that reads back as the same float; whole numbers end
// in ".0"; "nan", "inf", "-inf".
std::string keyboardHeightText(float height);

// An answer's JSON text: its own toJsonString(), or the bridge's free one
// for the core's records that cannot take a new member.
template <class T>
concept FormEngineAnswer = requires(const T& answer) {
    { answer.toJsonString() } -> std::convertible_to<std::string>;
} || requires(const T& answer) {
    { toJsonString(answer) } -> std::convertible_to<std::string>;
};

template <FormEngineAnswer T>
std::string answerJsonText(const T& answer)
{
    if constexpr (requires { answer.toJsonString(); }) {
        return answer.toJsonString();
    } else {
        return toJsonString(answer);
    }
}

// The index under "deferredRegistrationIndex" when it is an integer, else
// -1 (and a debug line).
std::int64_t deferredRegistrationIndexOf(const Halvik::JsonObject& json);

template <FormEngineAnswer T>
class FormEngineDeferred {
public:
    explicit FormEngineDeferred(const Halvik::JsonObject& json) : deferredRegistrationIndex(deferredRegistrationIndexOf(json))
    {
    }

    void resolve(const T& result, FormJavascriptManager& js) const
    {
        js.resolveDeferredWithJson(deferredRegistrationIndex, answerJsonText(result));
    }
    void reject(const std::string& error, FormJavascriptManager& js) const
    {
        js.rejectDeferred(deferredRegistrationIndex, error);
    }

    std::int64_t deferredRegistrationIndex = -1;
};

} // namespace Pontrel
