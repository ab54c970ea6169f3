#pragma once
// FormViewModel: joins one form instance to one running forms engine page.
// The host hands it the page's script runner and its own view; the model
// owns the page's event bus and script calls, loads the form's definition,
// data and metadata, starts the engine with them, answers the engine's
// requests and saves or submits the form.
//
// Threads: the engine-event handlers run on the main queue and the model's
// state belongs to the main thread. The "loadResource" handler runs where
// the page delivers its messages (off the main thread: a resource read may
// wait for a download), so the form instance and the three load promises
// sit behind one lock. The handlers hold the model weakly.

#include "Pontrel/ModelExtensions/Forms/FormEngineEventBus.h"
#include "Pontrel/ModelExtensions/Forms/FormEngineValueTypes.h"
#include "Pontrel/ModelExtensions/Forms/FormJavascriptManager.h"
#include "Pontrel/ModelExtensions/Forms/FormState.h"

#include "Halvik/Async/Promise.h"
#include "Halvik/Async/Subscriptions.h"
#include "Halvik/Async/WeakRef.h"
#include "Halvik/Platform/Json/JsonTypes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Pontrel {

class BridgeEventBus;
class FormInstance;
class FormLibrary;
class NodeItem;

enum class FormAnimationType { none, save, submit, discard };

// The host's form view. Held weakly by the model.
class FormUserInterface {
public:
    virtual ~FormUserInterface() = default;

    // The completion is for the host's own use; the model never gives one.
    virtual void closeForm(FormAnimationType animation, std::function<void()> completion = nullptr) = 0;
    virtual void formSaveRequested() = 0;
    // The host answers the event's deferred.
    virtual void presentSearchResults(const std::shared_ptr<NodeItem>& results,
                                      const std::shared_ptr<SearchRequestedEvent>& event)
        = 0;
    virtual void updateDetailViewErrorState(bool isError) = 0;
};

class FormViewModel : public std::enable_shared_from_this<FormViewModel> {
public:
    class SaveResult {
    public:
        explicit SaveResult(std::optional<std::string> data) : data(std::move(data)) {}
        std::optional<std::string> data;
    };

    // Throws FormEngineError when the instance has no form library.
    static std::shared_ptr<FormViewModel> make(std::shared_ptr<FormInstance> formInstance,
                                               const std::shared_ptr<FormUserInterface>& userInterface,
                                               std::shared_ptr<JavascriptExecutor> javascriptExecutor);
    virtual ~FormViewModel() = default;
    FormViewModel(const FormViewModel&) = delete;
    FormViewModel& operator=(const FormViewModel&) = delete;

    std::shared_ptr<FormInstance> formInstance() const;
    // Keeps the earlier instance when the new one has no library.
    void setFormInstance(std::shared_ptr<FormInstance> instance);
    std::shared_ptr<FormLibrary> formLibrary() const;
    std::string username() const;

    Halvik::PromisePtr<std::string> schema();
    Halvik::PromisePtr<std::string> data();
    Halvik::PromisePtr<std::string> metadata();
    void setSchema(Halvik::PromisePtr<std::string> promise);
    void setData(Halvik::PromisePtr<std::string> promise);
    void setMetadata(Halvik::PromisePtr<std::string> promise);
    void startLoadOfSchemaAndData();

    Halvik::PromisePtr<bool> startup(const FormEngineRunMode& runmode);
    Halvik::PromisePtr<bool> startup(const std::string& schema, const std::string& data, const std::string& metadata,
                                     const FormEngineRunMode& runmode);
    // The options the engine's start-up gets.
    Halvik::JsonObject startupOptions(const std::string& schema, const std::string& data, const std::string& metadata,
                                      const FormEngineRunMode& runmode) const;
    void haveStartedOk();

    Halvik::PromisePtr<std::string> persist();
    Halvik::PromisePtr<bool> persistIfDirty();
    Halvik::PromisePtr<SaveResult> persistAndMaybeSyncToServer(const FormEngineSaveType& saveType,
                                                               std::optional<FormState> state = std::nullopt);
    void detailButtonClicked(const FormEngineButtonState& buttonState);

    const std::shared_ptr<FormEngineEventBus> formEngineEventBus;
    const std::shared_ptr<FormJavascriptManager> formJavascriptManager;
    const std::shared_ptr<JavascriptExecutor> javascriptExecutor;
    const Halvik::WeakRef<FormUserInterface> userInterface;
    // The host's slot; the model never reads or sets it.
    std::shared_ptr<NodeItem> searchNodeItem;
    bool startedUp = false;
    bool needsToSync = false;

private:
    struct ConstructionKey {};

public:
    FormViewModel(ConstructionKey, std::shared_ptr<FormInstance> formInstance,
                  const std::shared_ptr<FormUserInterface>& userInterface,
                  std::shared_ptr<JavascriptExecutor> javascriptExecutor);

private:
    void setup();
    std::shared_ptr<BridgeEventBus> appEventBus();

    std::optional<std::string> loadScript(const std::string& filename);
    std::optional<std::string> loadResource(const std::string& filename);
    std::optional<std::string> getResourceURL(const std::string& filename);

    void onSaveRequested(const std::shared_ptr<SaveRequestedEvent>& event);
    void closeForm(FormAnimationType animation);
    void onCloseRequested(const std::shared_ptr<FormCloseRequestedEvent>& event);
    void onAssignRequested(const std::shared_ptr<AssignRequestedEvent>& event);
    void onSearchRequested(const std::shared_ptr<SearchRequestedEvent>& event);
    void onUserSearchRequested(const std::shared_ptr<UserSearchRequestedEvent>& event);
    void getCurrentLocation(const std::shared_ptr<GeolocationCurrentLocationRequestedEvent>& event);
    void onOpenFormRequested(const std::shared_ptr<OpenFormRequestedEvent>& event);
    void onCreateLinkedFormRequested(const std::shared_ptr<CreateLinkedFormRequestedEvent>& event);

    using Loader = Halvik::PromisePtr<std::string> (FormInstance::*)();
    Halvik::PromisePtr<std::string> loaded(Halvik::PromisePtr<std::string>& slot, Loader loader);

    mutable std::mutex mutex_;
    std::shared_ptr<FormInstance> formInstance_;
    Halvik::PromisePtr<std::string> schema_;
    Halvik::PromisePtr<std::string> data_;
    Halvik::PromisePtr<std::string> metadata_;

    std::shared_ptr<BridgeEventBus> appEventBus_;
    std::optional<std::string> currentDetailId_;
    Halvik::Subscriptions subscriptions_;
};

} // namespace Pontrel
