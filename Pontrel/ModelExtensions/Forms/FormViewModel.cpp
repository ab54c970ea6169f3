/*
 * Connects one open form instance to the JavaScript form engine and to the view that shows it.
 * make builds the model and subscribes it to the engine's bus; startup waits for schema, data and
 * metadata and passes them to the engine, and haveStartedOk then opens the way for saving. Engine
 * requests arrive as events, are carried out on the instance, its library or the app's managers,
 * and are answered through the event's deferred result. The instance and the cached loads are
 * guarded by mutex_, and later steps hold the model weakly, so a closed form can go while work is
 * pending.
 */
#include "Pontrel/ModelExtensions/Forms/FormViewModel.h"

#include "Pontrel/Managers/AlertManager.h"
#include "Pontrel/Managers/CurrentUserManager.h"
#include "Pontrel/Managers/UserDatabaseManager.h"
#include "Pontrel/ModelExtensions/Forms/FormEngineError.h"
#include "Pontrel/ModelExtensions/Forms/FormEngineResults.h"
#include "Pontrel/ModelExtensions/Forms/FormInstance.h"
#include "Pontrel/ModelExtensions/Forms/FormLibrary.h"
#include "Pontrel/ModelExtensions/Forms/JavascriptExecutor.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormInstanceEvent.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Rest.h"
#include "Pontrel/generated/Wrappers/ServerModel_LibraryFormsConfiguration.h"
#include "Pontrel/generated/Wrappers/ServerModel_UsersAndGroups.h"
#include "Pontrel/generated/Wrappers/Support.h"

#include "Halvik/Async/PromiseError.h"
#include "Halvik/Async/Promises.h"
#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Util/Log.h"

namespace Pontrel {

namespace {

using Halvik::JsonObject;
using Halvik::PromisePtr;

// Appended to an imported script so that its completion value is a plain
// string, whatever its last statement was.
constexpr const char* ImportedScriptTail = ";\n'';";

std::string messageOr(const Halvik::ErrorValue& error, const std::string& fallback)
{
    return Halvik::errorMessage(error).value_or(fallback);
}

template <class T>
PromisePtr<T> rejectedWith(const Halvik::PromiseError& error)
{
    // The error is stored under its own type, so whoever receives the rejection can still catch it
    // as a PromiseError.
    return Halvik::Promise<T>::makeRejected(std::make_exception_ptr(error));
}

const char* const SubmitFailedTitle = "Submit Error";
const char* const SubmitFailedMessage
    = "The form could not be submitted. What you entered is still in the open form; try again before closing it.";

// A submitted instance prompts for a retry itself; a new form or a draft
// would otherwise fail without a word. Posted, so the engine's answer does
// not wait for the box.
void tellSubmitFailed(FormInstance& instance)
{
    if (!instance.isNewOrDraft()) {
        return;
    }
    // Services, managers and the alert manager may each be absent, and then no box is shown; the
    // caller's rejection still reports the failure.
    const auto app = ApplicationServices::instance();
    const auto alerts = app && app->managers ? app->managers->alertManager : nullptr;
    if (!alerts) {
        return;
    }
    // The lambda holds the alert manager itself, not the instance, so the box can be shown even if
    // the form has closed by then.
    Halvik::runOnMain([alerts] {
        alerts->showStandardAlert(SubmitFailedTitle, SubmitFailedMessage, DialogStyle::Plain, DialogButtons::OK)
            ->ignoreUnhandledFailures();
    });
}

// Submit when one of these holds, else save locally.
bool submitsToServer(const FormEngineSaveType& saveType, const FormState& state,
                     const std::optional<FormState>& storedState, FormLibrary& library)
{
    // A plain save of a new form or draft goes to the server just when the library syncs drafts;
    // otherwise it falls through to the tests below.
    if (saveType == FormEngineSaveType::Save() && state.isNewOrDraft() && library.shouldSyncDrafts()) {
        return true;
    }
    if (saveType == FormEngineSaveType::Submit() && state.isSubmitted() && library.allowsServerSubmit()) {
        return true;
    }
    // Covers "search" and any text outside the known four, whatever the save type: a state
    // "approved" with type Save is submitted if the library allows it.
    if (!state.isNewOrDraft() && !state.isSubmitted() && library.allowsServerSubmit()) {
        return true;
    }
    // A form that had left the draft stage is being saved as a draft. With state "draft" and
    // stored state "submitted" this submits; with a stored "new", or no stored state, it stays
    // local.
    return state.isDraft() && storedState && !storedState->isNewOrDraft() && library.allowsServerSubmit();
}

} // namespace

std::shared_ptr<FormViewModel> FormViewModel::make(std::shared_ptr<FormInstance> formInstance,
                                                   const std::shared_ptr<FormUserInterface>& userInterface,
                                                   std::shared_ptr<JavascriptExecutor> javascriptExecutor)
{
    // The rest of the model uses the library without a null check, so an instance lacking one is
    // refused here, as setFormInstance refuses it later.
    if (!formInstance || !formInstance->form()) {
        throw FormEngineError("A form view needs a form instance with a form library", nullptr);
    }
    auto model = std::make_shared<FormViewModel>(ConstructionKey{}, std::move(formInstance), userInterface,
                                                 std::move(javascriptExecutor));
    // Subscribing cannot happen in the constructor: setup calls shared_from_this, which works only
    // once a shared_ptr owns the object.
    model->setup();
    return model;
}

FormViewModel::FormViewModel(ConstructionKey, std::shared_ptr<FormInstance> formInstance,
                             const std::shared_ptr<FormUserInterface>& userInterface,
                             std::shared_ptr<JavascriptExecutor> javascriptExecutor)
    : formEngineEventBus(FormEngineEventBus::make(javascriptExecutor))
    , formJavascriptManager(std::make_shared<FormJavascriptManager>(javascriptExecutor))
    , javascriptExecutor(javascriptExecutor)
    , userInterface(userInterface)
    , formInstance_(std::move(formInstance))
{
}

std::shared_ptr<FormInstance> FormViewModel::formInstance() const
{
    // Returns a copy of the pointer made under the lock, so the caller's instance stays alive even
    // if setFormInstance replaces it meanwhile.
    std::lock_guard<std::mutex> hold(mutex_);
    return formInstance_;
}

void FormViewModel::setFormInstance(std::shared_ptr<FormInstance> instance)
{
    // An unusable instance is logged and ignored, and the current one stays in place. This keeps
    // formLibrary from returning null because of a swap.
    if (!instance || !instance->form()) {
        Halvik::Log::warning("A form instance without a form library was not taken");
        return;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    formInstance_ = std::move(instance);
}

std::shared_ptr<FormLibrary> FormViewModel::formLibrary() const
{
    return formInstance()->form();
}

std::shared_ptr<BridgeEventBus> FormViewModel::appEventBus()
{
    // Fetched at the first use and then kept, so later calls no longer depend on the services
    // object.
    if (!appEventBus_) {
        appEventBus_ = ApplicationServices::instance()->eventBus;
    }
    return appEventBus_;
}

std::string FormViewModel::username() const
{
    if (auto name = formLibrary()->username()) {
        return *name;
    }
    Halvik::Log::warning("Unable to get the logged in username");
    return "";
}

// Gives out one shared promise per slot, so schema, data and metadata are each loaded once however
// often they are asked for. A rejected promise is kept as well: the load is not repeated until a
// setter replaces the slot, and a setter given null makes the next call load again.
PromisePtr<std::string> FormViewModel::loaded(PromisePtr<std::string>& slot, Loader loader)
{
    // The loader runs with the mutex held, so two threads cannot both start the same load. The
    // mutex is not recursive: a loader that called back into formInstance or another locking
    // method on this thread would deadlock.
    std::lock_guard<std::mutex> hold(mutex_);
    if (!slot) {
        slot = ((*formInstance_).*loader)();
    }
    return slot;
}

PromisePtr<std::string> FormViewModel::schema()
{
    return loaded(schema_, &FormInstance::loadSchema);
}

PromisePtr<std::string> FormViewModel::data()
{
    return loaded(data_, &FormInstance::loadData);
}

PromisePtr<std::string> FormViewModel::metadata()
{
    return loaded(metadata_, &FormInstance::loadMetadata);
}

void FormViewModel::setSchema(PromisePtr<std::string> promise)
{
    std::lock_guard<std::mutex> hold(mutex_);
    schema_ = std::move(promise);
}

void FormViewModel::setData(PromisePtr<std::string> promise)
{
    std::lock_guard<std::mutex> hold(mutex_);
    data_ = std::move(promise);
}

void FormViewModel::setMetadata(PromisePtr<std::string> promise)
{
    std::lock_guard<std::mutex> hold(mutex_);
    metadata_ = std::move(promise);
}

// Starts the three loads ahead of time by filling their slots. The returned promises are dropped
// here because startup picks up the same ones from the slots.
void FormViewModel::startLoadOfSchemaAndData()
{
    schema();
    data();
    metadata();
}

void FormViewModel::setup()
{
    // The model owns the bus, and the bus keeps the handlers; a strong reference captured in one
    // would form a cycle and the model would never be freed.
    const Halvik::WeakRef<FormViewModel> weakSelf(shared_from_this());
    // Each handler reaches the model through the one weak reference and does
    // nothing once it is gone.
    const auto handle = [weakSelf](auto member) {
        return [weakSelf, member](const auto& event) {
            // The strong reference taken here lasts for the whole call, so the model cannot
            // disappear halfway through a handler.
            if (auto self = weakSelf.value()) {
                ((*self).*member)(event);
            }
        };
    };
    auto& bus = *formEngineEventBus;
    subscriptions_.subscribeOnMain(bus.onSaveRequested, handle(&FormViewModel::onSaveRequested));
    subscriptions_.subscribeOnMain(bus.onDiscardRequested, [weakSelf](const std::shared_ptr<DiscardRequestedEvent>&) {
        if (auto self = weakSelf.value()) {
            self->closeForm(FormAnimationType::discard);
        }
    });
    subscriptions_.subscribeOnMain(bus.onAssignRequested, handle(&FormViewModel::onAssignRequested));
    subscriptions_.subscribeOnMain(bus.onSearchRequested, handle(&FormViewModel::onSearchRequested));
    subscriptions_.subscribeOnMain(bus.onGeolocationCurrentLocationRequested, handle(&FormViewModel::getCurrentLocation));
    subscriptions_.subscribeOnMain(bus.onFormCloseRequested, handle(&FormViewModel::onCloseRequested));
    subscriptions_.subscribeOnMain(bus.onFormWillEnterDetailView,
                                   [weakSelf](const std::shared_ptr<FormWillEnterDetailViewEvent>& event) {
                                       if (auto self = weakSelf.value()) {
                                           // Remembers which detail view is open, for
                                           // detailButtonClicked to name it. Entering another view
                                           // overwrites the id, and the exit event clears it.
                                           self->currentDetailId_ = event->detailId();
                                       }
                                   });
    subscriptions_.subscribeOnMain(bus.onFormWillExitDetailView, [weakSelf](const std::shared_ptr<FormWillExitDetailViewEvent>&) {
        if (auto self = weakSelf.value()) {
            self->currentDetailId_.reset();
        }
    });
    subscriptions_.subscribeOnMain(bus.onUpdateDetailViewErrorState,
                                   [weakSelf](const std::shared_ptr<UpdateDetailViewErrorStateEvent>& event) {
                                       auto self = weakSelf.value();
                                       if (!self) {
                                           return;
                                       }
                                       // The view is held weakly too and may already be closed, in
                                       // which case the error state is simply not shown.
                                       if (auto view = self->userInterface.value()) {
                                           view->updateDetailViewErrorState(event->isError());
                                       }
                                   });
    subscriptions_.subscribeOnMain(bus.onOpenFormRequested, handle(&FormViewModel::onOpenFormRequested));
    subscriptions_.subscribeOnMain(bus.onCreateLinkedFormRequested, handle(&FormViewModel::onCreateLinkedFormRequested));
    subscriptions_.subscribeOnMain(bus.onUserSearchRequested, handle(&FormViewModel::onUserSearchRequested));

    bus.messageHandlers["loadResource"] = [weakSelf](const JsonObject& json) -> std::optional<std::string> {
        const auto type = json.find("type");
        const auto filename = json.find("filename");
        // Both fields must be texts before get is called on them, because get<std::string> throws
        // on any other kind of value.
        if (type == json.end() || !type->second.is_string() || filename == json.end() || !filename->second.is_string()) {
            Halvik::Log::error("Could not find type and filename in loadResource message. JSON: "
                               + Halvik::JsonValue(json).dump());
            return std::nullopt;
        }
        const std::string kind = type->second.get<std::string>();
        const std::string name = filename->second.get<std::string>();
        const auto self = weakSelf.value();
        if (kind == "importScript") {
            // For a script the answer is an error text, with an empty one meaning success. A
            // released model must therefore answer with a text of its own, while the two kinds
            // below answer with nothing.
            return self ? self->loadScript(name) : std::optional<std::string>("Error loading script");
        }
        if (kind == "loadResource") {
            return self ? self->loadResource(name) : std::nullopt;
        }
        if (kind == "getResourceURL") {
            return self ? self->getResourceURL(name) : std::nullopt;
        }
        Halvik::Log::error("Unknown loadResource type: " + kind);
        return std::nullopt;
    };
}

std::optional<std::string> FormViewModel::loadScript(const std::string& filename)
{
    // Returns the load error, or an empty text once the script has been handed to the executor.
    // Execution is not waited for, so a script that fails while running still gets the empty
    // answer.
    Halvik::Log::trace(filename);
    const DataOrError resource = formLibrary()->loadResourceAsString(filename);
    if (!resource.error.empty()) {
        return resource.error;
    }
    if (!resource.data.empty()) {
        // "var a = 1" is run as "var a = 1;", a line feed and "'';", so its value is an empty
        // string. The semicolon closes the last statement, and the line feed keeps a closing //
        // comment from swallowing the rest of the tail.
        javascriptExecutor->executeJavascript(resource.data + ImportedScriptTail)->ignoreUnhandledFailures();
    }
    return std::string();
}

std::optional<std::string> FormViewModel::loadResource(const std::string& filename)
{
    Halvik::Log::trace(filename);
    const DataOrError resource = formLibrary()->loadResourceAsString(filename);
    // Data is looked at before the error, the other way round from loadScript, so content that
    // came with an error is still delivered. With no data the error text itself becomes the
    // answer, after a warning to the engine; an empty resource answers with an empty text.
    if (!resource.data.empty()) {
        return resource.data;
    }
    if (!resource.error.empty()) {
        formJavascriptManager->warn(resource.error)->ignoreUnhandledFailures();
        return resource.error;
    }
    return std::string();
}

std::optional<std::string> FormViewModel::getResourceURL(const std::string& filename)
{
    Halvik::Log::trace(filename);
    // A file without a URL answers with an empty text, which leaves an absent answer to mean that
    // the model is gone or the message was unusable.
    return formLibrary()->getResourceURL(filename).value_or("");
}

PromisePtr<bool> FormViewModel::startup(const FormEngineRunMode& runmode)
{
    // The order matters: the results come back by position, so texts[0] is the schema, texts[1]
    // the data and texts[2] the metadata in the continuation.
    const std::vector<PromisePtr<std::string>> loads{schema(), data(), metadata()};
    const Halvik::WeakRef<FormViewModel> weakSelf(shared_from_this());
    return Halvik::Promises::all(loads)->thenPromise([weakSelf, runmode](const std::vector<std::string>& texts) {
        if (texts.size() < 3) {
            return Halvik::Promise<bool>::makeRejected(
                std::make_exception_ptr(Halvik::BaseError("Could not load form definition and data")));
        }
        // Loading may outlast the form. The promise is then rejected instead of left open, so
        // whoever waits for the start gets an answer.
        const auto self = weakSelf.value();
        if (!self) {
            return Halvik::Promise<bool>::makeRejected(
                std::make_exception_ptr(Halvik::BaseError("The form view model was released")));
        }
        return self->startup(texts[0], texts[1], texts[2], runmode);
    });
}

JsonObject FormViewModel::startupOptions(const std::string& schema, const std::string& data,
                                         const std::string& metadata, const FormEngineRunMode& runmode) const
{
    const auto app = ApplicationServices::instance();
    const auto library = formLibrary();
    // Device information and preferences may be missing; the version then falls back to a fixed
    // text and debug mode to false, so the engine finds both keys either way.
    const auto device = app->getDeviceInfo();
    const auto preferences = app->getUserPreferences();
    JsonObject options{
        {"schema", schema},
        {"data", data},
        {"appVersion", device ? device->getApplicationVersion() : std::string("99999.9.9")},
        {"runMode", runmode.rawValue()},
        {"isDebugMode", preferences ? preferences->isInDebugMode() : false},
        {"username", username()},
        {"pendingUpload", formInstance()->nodeNeedsSync()},
        {"metadata", metadata},
        {"formName", library->title()},
    };
    // The user, like the configuration below, is added just when it is available. Without it the
    // key is absent from the options, not present with null.
    if (app->managers && app->managers->currentUserManager) {
        if (auto user = app->managers->currentUserManager->currentUserJson()) {
            options["user"] = std::move(*user);
        }
    }
    if (const auto configuration = library->getFormsConfiguration()) {
        options["configuration"] = configuration->toString();
    }
    return options;
}

PromisePtr<bool> FormViewModel::startup(const std::string& schema, const std::string& data, const std::string& metadata,
                                        const FormEngineRunMode& runmode)
{
    // The options are built at this moment, after the loads have finished, so username, pending
    // upload and configuration are as they stand now and not as they were when loading began.
    return formJavascriptManager->startup(startupOptions(schema, data, metadata, runmode));
}

void FormViewModel::haveStartedOk()
{
    // To be called once the engine has started. Until startedUp is set, persist and
    // persistAndMaybeSyncToServer reject and persistIfDirty answers false, so a half-started
    // engine is never asked for data to store.
    formJavascriptManager->appInitComplete();
    startedUp = true;
}

PromisePtr<std::string> FormViewModel::persist()
{
    // Saves locally without submitting: the engine's data goes to the instance, and needsToSync
    // then records that the server has yet to get it.
    Halvik::Log::trace("persist");
    if (!startedUp) {
        return Halvik::Promise<std::string>::makeRejected(
            std::make_exception_ptr(Halvik::BaseError("Form was not started up")));
    }
    // Taken before the engine is asked, so the data is saved to the form that was open at the call
    // even if setFormInstance swaps it before the answer comes.
    const auto instance = formInstance();
    const auto js = formJavascriptManager;
    const Halvik::WeakRef<FormViewModel> weakSelf(shared_from_this());
    return formJavascriptManager->getData()
        ->thenPromise([instance](const std::string& data) { return instance->save(data); })
        ->thenReturn(Halvik::WorkQueues::Main(), [js, weakSelf](const std::string& saved) {
            // Runs just after a successful save. A refused one skips this step, so the modified
            // flag stays set and a later persistIfDirty tries again.
            js->resetDataHasBeenModified();
            if (auto self = weakSelf.value()) {
                self->needsToSync = true;
            }
            return saved;
        });
}

PromisePtr<bool> FormViewModel::persistIfDirty()
{
    if (!startedUp) {
        return Halvik::Promise<bool>::make(false);
    }
    const auto instance = formInstance();
    // A new form in a library that always starts blank, and a search form, are not kept
    // automatically, however much has been typed into them.
    if ((instance->isNew() && formLibrary()->alwaysStartBlank()) || instance->isSearch()) {
        return Halvik::Promise<bool>::make(false);
    }
    const auto js = formJavascriptManager;
    const Halvik::WeakRef<FormViewModel> weakSelf(shared_from_this());
    // Each filter ends the chain by rejecting when its test fails: a read-only form is not even
    // asked about changes, and an unchanged one is not saved. These are ordinary outcomes, which
    // the empty failed handler at the end takes up.
    return js->getReadOnly()
        ->filter("Not saving as form is readonly", [](const bool& readOnly) { return !readOnly; })
        ->thenPromise([js](const bool&) { return js->getDataHasBeenModified(); })
        ->filter("Not saving as form data has not been modified", [](const bool& modified) { return modified; })
        ->thenReturn([weakSelf](const bool&) {
            if (auto self = weakSelf.value()) {
                self->persist()->ignoreUnhandledFailures();
            }
            // True means that a save was started, not that it succeeded: persist runs on by itself
            // and its failure is ignored here.
            return true;
        })
        ->failed([](const Halvik::ErrorValue&) {});
}

PromisePtr<FormViewModel::SaveResult> FormViewModel::persistAndMaybeSyncToServer(const FormEngineSaveType& saveType,
                                                                                 std::optional<FormState> state)
{
    const auto instance = formInstance();
    // Kept apart from the requested state, because submitsToServer compares the two. An event that
    // names "draft" for a form stored as "submitted" is judged differently from one whose stored
    // state is "draft".
    const std::optional<FormState> storedState = instance->state();
    if (!state) {
        // A request without a state uses the stored one; if that is absent too, nothing can be
        // decided and the save is rejected.
        state = storedState;
    }
    if (!state) {
        return rejectedWith<SaveResult>(Halvik::PromiseError("Unable to determine form state"));
    }
    if (!startedUp) {
        Halvik::Log::warning("self.startedUp was unexpectedly false in persistAndMaybeSyncToServer()");
        return rejectedWith<SaveResult>(Halvik::PromiseError("Engine not started up"));
    }
    // Decided before the engine is asked for its data, so a state change made while that answer is
    // under way does not alter where this save goes.
    const bool submit = submitsToServer(saveType, *state, storedState, *instance->form());
    const auto js = formJavascriptManager;
    const Halvik::WeakRef<FormViewModel> weakSelf(shared_from_this());
    // The shared ending of a submit and a local save. Both call it only after they have succeeded,
    // since it clears the engine's modified flag.
    const auto finish = [js, weakSelf](const std::string& data) {
        js->resetDataHasBeenModified();
        if (auto self = weakSelf.value()) {
            self->needsToSync = false;
        }
        return SaveResult(data);
    };
    return js->getDataAndMetadata()->thenPromise(
        Halvik::WorkQueues::Main(), [instance, submit, finish](const DataAndMetadata& values) -> PromisePtr<SaveResult> {
            // Neither submit nor save is passed the metadata, so the instance must have it before
            // either runs.
            instance->updateMetadata(values.metadata);
            if (submit) {
                const auto text = instance->submit(values.data);
                if (!text) {
                    // Nothing reached the device: the engine keeps the data
                    // and its modified flag, so the user can submit again.
                    tellSubmitFailed(*instance);
                    return rejectedWith<SaveResult>(Halvik::PromiseError(SubmitFailedMessage));
                }
                // The audit entry uses the text that submit returned, so it is written only for a
                // submission that took place.
                instance->submittedAuditLog(*text);
                return Halvik::Promise<SaveResult>::make(finish(values.data));
            }
            // A refused local save must reach the engine, with its modified
            // flag left set, or unsaved data would count as saved.
            return instance->save(values.data)->thenReturn(Halvik::WorkQueues::Main(), [finish, data = values.data](
                                                                                           const std::string&) {
                return finish(data);
            });
        });
}

void FormViewModel::onSaveRequested(const std::shared_ptr<SaveRequestedEvent>& event)
{
    // The view is told of every save request, even one without a save type, which then goes no
    // further.
    if (auto view = userInterface.value()) {
        view->formSaveRequested();
    }
    const auto saveType = event->saveType();
    if (!saveType) {
        return;
    }
    // The deferred result and the manager are captured by the reply instead of the model, so the
    // engine gets its answer even if the model is released while the save runs.
    const auto deferred = event->result();
    const auto js = formJavascriptManager;
    // Both kinds of save answer through this one path. An event without a deferred result is still
    // given the handlers, so a failure counts as handled though nobody is told.
    const auto reply = [deferred, js](const PromisePtr<bool>& saved) {
        saved
            ->then([deferred, js](const bool&) {
                if (deferred) {
                    SaveFormResponse response;
                    response.success = true;
                    deferred->resolve(response, *js);
                }
            })
            ->failed([deferred, js](const Halvik::ErrorValue& error) {
                if (deferred) {
                    deferred->reject(messageOr(error, "Error saving form"), *js);
                }
            });
    };
    // An autosave stays on the device: it ignores the state named in the event and never reaches
    // submitsToServer.
    if (*saveType == FormEngineSaveType::Autosave()) {
        reply(persist()->thenReturn([](const std::string&) { return true; }));
        return;
    }
    Halvik::Log::debug("onSaveRequested type=" + saveType->rawValue());
    reply(persistAndMaybeSyncToServer(*saveType, event->state())->thenReturn([](const SaveResult&) { return true; }));
}

void FormViewModel::closeForm(FormAnimationType animation)
{
    if (auto view = userInterface.value()) {
        view->closeForm(animation);
    }
}

void FormViewModel::onCloseRequested(const std::shared_ptr<FormCloseRequestedEvent>&)
{
    Halvik::Log::debug("onCloseRequested");
    // The instance's own state at closing picks the animation: "new" and "draft" close as a save,
    // and any other state closes as a submit.
    closeForm(formInstance()->isNewOrDraft() ? FormAnimationType::save : FormAnimationType::submit);
}

void FormViewModel::onAssignRequested(const std::shared_ptr<AssignRequestedEvent>& event)
{
    const std::int64_t value = event->userOrGroupId();
    // Zero stands for "no id": 0 with the name "Night shift" is assigned by name with an empty id,
    // while 17 is passed on as id 17.
    const std::optional<std::int64_t> id = value == 0 ? std::nullopt : std::optional<std::int64_t>(value);
    const auto name = event->assigneeName();
    if (!name) {
        return;
    }
    const auto instance = formInstance();
    const auto deferred = event->result();
    const auto js = formJavascriptManager;
    instance->assignToUserOrGroup(id, *name)
        ->then([instance, deferred, js](const std::string& assignee) {
            // Stores the assignee that the assignment returned, which need not equal the name
            // requested, and does so before the engine is told. The engine and the metadata
            // therefore hold the same text.
            instance->setMetadataProperty("assignee", assignee);
            if (deferred) {
                deferred->resolve(AssignResult(assignee), *js);
            }
        })
        ->failed([deferred, js](const Halvik::ErrorValue& error) {
            if (deferred) {
                deferred->reject("Could not assign form: " + messageOr(error, "Unknown"), *js);
            }
        });
}

void FormViewModel::onSearchRequested(const std::shared_ptr<SearchRequestedEvent>& event)
{
    const auto request = event->request();
    if (!request) {
        return;
    }
    const auto library = formInstance()->form();
    if (!library) {
        return;
    }
    // The search is started here but not answered here: the view receives the pending results
    // together with the event. Without a view the results are dropped.
    const auto results = library->serverSearch(*request);
    if (!results) {
        return;
    }
    if (auto view = userInterface.value()) {
        view->presentSearchResults(results, event);
    }
}

void FormViewModel::onUserSearchRequested(const std::shared_ptr<UserSearchRequestedEvent>& event)
{
    const auto request = event->searchRequest();
    const auto deferred = event->result();
    // A search without a deferred result has nobody to answer, so it is not run at all.
    if (!request || !deferred) {
        return;
    }
    const auto app = ApplicationServices::instance();
    std::shared_ptr<UserAndGroupSearchResponse> response;
    if (app->managers && app->managers->userDatabaseManager) {
        response = app->managers->userDatabaseManager->search(request);
    }
    // A missing manager and a search that returned nothing both leave the response null and lead
    // to the same rejection, so the engine is answered either way.
    if (response) {
        deferred->resolve(*response, *formJavascriptManager);
    } else {
        deferred->reject("User search unavailable", *formJavascriptManager);
    }
}

void FormViewModel::getCurrentLocation(const std::shared_ptr<GeolocationCurrentLocationRequestedEvent>& event)
{
    const auto deferred = event->result();
    // Capturing by reference is enough because this lambda is called only before the method
    // returns; handlers that run later, as in onCreateLinkedFormRequested, need copies.
    const auto answer = [&](const std::string& error) {
        if (deferred) {
            deferred->reject(error, *formJavascriptManager);
        }
    };
    const auto geolocation = ApplicationServices::instance()->getGeolocation();
    if (!geolocation || geolocation->isDisabled()) {
        answer("Geolocation is disabled");
        return;
    }
    const auto location = geolocation->getCurrentLocationPtr();
    // Latitude and longitude both at 0.0 are taken to mean that no position is known. One zero
    // alone is accepted: 0.0 and 12.5 is a valid point on the equator.
    if (!location || (location->getLatitude() == 0.0 && location->getLongitude() == 0.0)) {
        answer("Current location is not available");
        return;
    }
    if (deferred) {
        deferred->resolve(GeolocationPosition(*location), *formJavascriptManager);
    }
}

void FormViewModel::onOpenFormRequested(const std::shared_ptr<OpenFormRequestedEvent>& event)
{
    const auto id = event->uuid();
    if (!id) {
        return;
    }
    const auto library = formInstance()->form();
    if (!library) {
        return;
    }
    // The lookup goes through the current form's library, so a link to a form which that library
    // does not find opens nothing.
    const auto found = library->findLinkedFormInstance(*id);
    if (!found) {
        return;
    }
    Halvik::Log::debug("Opening form instance: " + found->title());
    // Navigation belongs to the app, not to this form, so the request leaves on the application's
    // bus, with the event carrying the found instance.
    appEventBus()->navigateToFormInstance->dispatch(std::make_shared<NavigateToFormInstanceEvent>(found, false));
}

void FormViewModel::onCreateLinkedFormRequested(const std::shared_ptr<CreateLinkedFormRequestedEvent>& event)
{
    const auto deferred = event->result();
    const auto js = formJavascriptManager;
    // Captures copies because it is also used from the save's continuations, which may run after
    // this method has returned and the event is gone.
    const auto reject = [deferred, js](const std::string& error) {
        if (deferred) {
            deferred->reject(error, *js);
        }
    };
    const auto data = event->data();
    if (!data) {
        reject("Could not create new form: missing data.");
        return;
    }
    const auto metadata = event->metadata();
    if (!metadata) {
        reject("Could not create new form: missing metadata.");
        return;
    }
    const auto source = formInstance();
    const auto library = source->form();
    // The open form is passed as the source of the link. A null result, from a missing library or
    // a refusal to make the form, is answered before anything is saved.
    const auto created = library ? library->makeLinkedFormInstance(source, *metadata) : nullptr;
    if (!created) {
        reject("Could not create new form.");
        return;
    }
    // The engine links to the new form at once: its data must be stored
    // before the reply, and a refused save is the request's failure.
    created->save(*data)
        ->then(Halvik::WorkQueues::Main(),
               [created, library, data = *data, deferred, js, reject](const std::string&) {
                   if (library->shouldSyncDrafts()) {
                       // The new form is stored either way; only a
                       // submission that happened is audited as one.
                       if (const auto text = created->submit(data)) {
                           created->submittedAuditLog(*text);
                       }
                   }
                   // The engine links by this uuid. Without one the request is rejected although
                   // the new form has been stored and perhaps submitted, and neither step is
                   // undone.
                   const auto uuid = created->getMetadataProperty("uuid");
                   if (!uuid) {
                       reject("A new form was created but linking failed.");
                       return;
                   }
                   if (deferred) {
                       deferred->resolve(CreateLinkedFormResult(*uuid), *js);
                   }
               })
        ->failed(Halvik::WorkQueues::Main(), [reject](const Halvik::ErrorValue&) { reject("Could not create new form."); });
}

void FormViewModel::detailButtonClicked(const FormEngineButtonState& buttonState)
{
    // A click with no detail view open is dropped, since there is no id to send. Otherwise the
    // engine's bus receives the button state with the id stored by the enter event.
    if (!currentDetailId_) {
        return;
    }
    formEngineEventBus->onDetailButtonClicked->dispatch(
        std::make_shared<DetailButtonClickedEvent>(*currentDetailId_, buttonState));
}

} // namespace Pontrel
