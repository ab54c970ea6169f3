#pragma once
// FormEngineEventBus: one typed dispatcher per forms engine event, each
// registered under its member's name, which is also the event's name on the
// wire. Engine events reach the app's subscribers only; an event the app
// dispatches goes to the engine (while the bus and its executor live) and to
// the app's own subscribers. Delivery is Halvik's EventDispatcher's, on the
// Background queue (or main, for subscribers that ask for it).

#include "Pontrel/ModelExtensions/Forms/FormEngineEventBusSupport.h"
#include "Pontrel/ModelExtensions/Forms/FormEngineEvents.h"

#include "Halvik/Async/EventDispatcher.h"
#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Util/Log.h"

#include <concepts>
#include <memory>
#include <string>

namespace Pontrel {

template <class T>
concept FormEngineEventType = std::derived_from<T, FormEngineEvent> && std::constructible_from<T, Halvik::JsonObject>;

template <FormEngineEventType T>
class FormEngineDispatcher : public Halvik::EventDispatcher<std::shared_ptr<T>>, public FormEngineDispatcherType {
public:
    FormEngineDispatcher() : Halvik::EventDispatcher<std::shared_ptr<T>>(Halvik::WorkQueues::Background()) {}

    const std::string& eventName() const override { return eventName_; }
    void setEventName(std::string name) override { eventName_ = std::move(name); }
    Halvik::WeakRef<FormEngineEventBusSupport> owner() const override { return owner_; }
    void setOwner(Halvik::WeakRef<FormEngineEventBusSupport> owner) override { owner_ = std::move(owner); }

    // To the engine when the bus still lives, then to the local subscribers.
    void dispatch(const std::shared_ptr<T>& event) override
    {
        auto bus = owner_.value();
        if (bus && event) {
            bus->dispatchToFormEngine(eventName_, *event);
        }
        Halvik::EventDispatcher<std::shared_ptr<T>>::dispatch(event);
    }

    // Local subscribers only: an engine event is never echoed back.
    void dispatchFromFormEngine(const Halvik::JsonObject& eventWrapper) override
    {
        const auto data = eventWrapper.find("data");
        if (data == eventWrapper.end() || !data->second.is_object()) {
            Halvik::Log::error("Could not find event object inside wrapper");
            return;
        }
        auto event = std::make_shared<T>(data->second.template get<Halvik::JsonObject>());
        Halvik::Log::trace([&] { return "Dispatching " + eventName_ + " event from formEngine"; });
        Halvik::EventDispatcher<std::shared_ptr<T>>::dispatch(event);
    }

private:
    std::string eventName_;
    Halvik::WeakRef<FormEngineEventBusSupport> owner_;
};

// The bus's members in declaration order: member (= engine event name), event type.
#define VELMOR_FORM_ENGINE_EVENTS(X)                                                                                 \
    X(onNavigationRequiresRefresh, NavigationRequiresRefreshEvent)                                                   \
    X(onFormWillEnterDetailView, FormWillEnterDetailViewEvent)                                                       \
    X(onFormWillExitDetailView, FormWillExitDetailViewEvent)                                                         \
    X(onWorkflowButtonsRequireRefresh, WorkflowButtonsRequireRefreshEvent)                                           \
    X(onDetailViewButtonsRequireRefresh, DetailViewButtonsRequireRefreshEvent)                                       \
    X(onWorkflowButtonClicked, WorkflowButtonClickedEvent)                                                           \
    X(onDetailButtonClicked, DetailButtonClickedEvent)                                                               \
    X(onSaveRequested, SaveRequestedEvent)                                                                           \
    X(onDiscardRequested, DiscardRequestedEvent)                                                                     \
    X(onOpenFormRequested, OpenFormRequestedEvent)                                                                   \
    X(onCreateLinkedFormRequested, CreateLinkedFormRequestedEvent)                                                   \
    X(onBarcodeScannerRequested, BarcodeScannerRequestedEvent)                                                       \
    X(onGeolocationAddressRequested, GeolocationAddressRequestedEvent)                                               \
    X(onGeolocationCurrentLocationRequested, GeolocationCurrentLocationRequestedEvent)                               \
    X(onAssignRequested, AssignRequestedEvent)                                                                       \
    X(onSearchRequested, SearchRequestedEvent)                                                                       \
    X(onFormCloseRequested, FormCloseRequestedEvent)                                                                 \
    X(onUpdateDetailViewErrorState, UpdateDetailViewErrorStateEvent)                                                 \
    X(onPresentMapRequested, PresentMapRequestedEvent)                                                               \
    X(onUserSearchRequested, UserSearchRequestedEvent)                                                               \
    X(onToolbarHideRequested, ToolbarHideRequestedEvent)                                                             \
    X(onToolbarShowRequested, ToolbarShowRequestedEvent)                                                             \
    X(onFormLibrariesRequested, FormLibrariesRequestedEvent)                                                         \
    X(onOpenFileDataRequested, OpenFileDataRequestedEvent)                                                           \
    X(onDialogShown, DialogModeRequestedEvent)                                                                       \
    X(onAllDialogsHidden, ExitDialogModeRequestedEvent)

class FormEngineEventBus : public FormEngineEventBusSupport {
public:
    // The bus with every member registered; the executor is held weakly.
    static std::shared_ptr<FormEngineEventBus> make(const std::shared_ptr<JavascriptExecutor>& javascriptExecutor);

#define VELMOR_FORM_ENGINE_MEMBER(member, Event) const std::shared_ptr<FormEngineDispatcher<Event>> member;
    VELMOR_FORM_ENGINE_EVENTS(VELMOR_FORM_ENGINE_MEMBER)
#undef VELMOR_FORM_ENGINE_MEMBER

private:
    explicit FormEngineEventBus(const std::shared_ptr<JavascriptExecutor>& javascriptExecutor);
};

} // namespace Pontrel
