#pragma once
// The forms engine's events: each a read-only view over the event's JSON
// object, read afresh on every access (UserSearchRequestedEvent's search
// request alone is made once and kept). A missing key or a value of another
// kind reads as absent or as the field's default; nothing fails. An event
// that waits for an answer gives a new deferred over its "result" object on
// every read. Events are shared between a dispatcher and its subscribers
// and not changed once built, so any thread may read them.

#include "Pontrel/ModelExtensions/Forms/ButtonStates.h"
#include "Pontrel/ModelExtensions/Forms/FormEngineResults.h"
#include "Pontrel/ModelExtensions/Forms/FormEngineValueTypes.h"
#include "Pontrel/ModelExtensions/Forms/FormJavascriptManager.h"
#include "Pontrel/ModelExtensions/Forms/FormState.h"
#include "Pontrel/ModelExtensions/Forms/LocationData.h"

#include "Halvik/Platform/Json/JsonWrapper.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Pontrel {

class UserAndGroupSearchRequest;
class UserAndGroupSearchResponse;

class FormEngineEvent : public Halvik::JsonWrapper {
public:
    FormEngineEvent() = default;
    explicit FormEngineEvent(Halvik::JsonObject json) : JsonWrapper(std::move(json)) {}

protected:
    // A new deferred over the object under the key; none unless it is one.
    template <class T>
    std::shared_ptr<FormEngineDeferred<T>> deferredAt(const std::string& key) const
    {
        auto object = getObject(key);
        return object ? std::make_shared<FormEngineDeferred<T>>(*object) : nullptr;
    }
};

// An event that waits for an answer of type T under "result".
template <class T>
class FormEngineRequestEvent : public FormEngineEvent {
public:
    using FormEngineEvent::FormEngineEvent;
    std::shared_ptr<FormEngineDeferred<T>> result() const { return deferredAt<T>("result"); }
};

class NavigationRequiresRefreshEvent : public FormEngineEvent {
public:
    using FormEngineEvent::FormEngineEvent;
};

class FormWillEnterDetailViewEvent : public FormEngineEvent {
public:
    using FormEngineEvent::FormEngineEvent;
    bool isNewRow() const { return getBool("isNewRow").value_or(false); }
    std::optional<std::string> detailId() const { return getString("detailId"); }
    std::optional<std::string> masterId() const { return getString("masterId"); }
};

class FormWillExitDetailViewEvent : public FormEngineEvent {
public:
    using FormEngineEvent::FormEngineEvent;
};

class WorkflowButtonsRequireRefreshEvent : public FormEngineEvent {
public:
    using FormEngineEvent::FormEngineEvent;
};

class DetailViewButtonsRequireRefreshEvent : public FormEngineEvent {
public:
    using FormEngineEvent::FormEngineEvent;
};

// Built by the app: {"buttonState": the button's own object}.
class WorkflowButtonClickedEvent : public FormEngineEvent {
public:
    explicit WorkflowButtonClickedEvent(Halvik::JsonObject json) : FormEngineEvent(std::move(json)) {}
    explicit WorkflowButtonClickedEvent(const FormEngineButtonState& buttonState);
};

// Built by the app: {"detailId": the detail view, "buttonState": the button's object}.
class DetailButtonClickedEvent : public FormEngineEvent {
public:
    explicit DetailButtonClickedEvent(Halvik::JsonObject json) : FormEngineEvent(std::move(json)) {}
    DetailButtonClickedEvent(const std::string& detailId, const FormEngineButtonState& buttonState);
};

class SaveRequestedEvent : public FormEngineRequestEvent<SaveFormResponse> {
public:
    using FormEngineRequestEvent::FormEngineRequestEvent;
    // Any text, unchecked.
    std::optional<FormState> state() const { return FormState::makeInstance(getString("state")); }
    // Only a known save type.
    std::optional<FormEngineSaveType> saveType() const { return FormEngineSaveType::makeInstance(getString("saveType")); }
};

class DiscardRequestedEvent : public FormEngineEvent {
public:
    using FormEngineEvent::FormEngineEvent;
};

class OpenFormRequestedEvent : public FormEngineEvent {
public:
    using FormEngineEvent::FormEngineEvent;
    // "uuid", else "guid".
    std::optional<std::string> uuid() const;
};

class CreateLinkedFormRequestedEvent : public FormEngineRequestEvent<CreateLinkedFormResult> {
public:
    using FormEngineRequestEvent::FormEngineRequestEvent;
    std::optional<std::string> data() const { return getString("data"); }
    std::optional<std::string> metadata() const { return getString("metadata"); }
};

class BarcodeScannerRequestedEvent : public FormEngineRequestEvent<BarcodeResult> {
public:
    using FormEngineRequestEvent::FormEngineRequestEvent;
};

class GeolocationAddressRequestedEvent : public FormEngineRequestEvent<GeolocationAddressResult> {
public:
    using FormEngineRequestEvent::FormEngineRequestEvent;
    std::optional<double> latitude() const { return getDouble("latitude"); }
    std::optional<double> longitude() const { return getDouble("longitude"); }
    std::optional<std::string> userSearch() const { return getString("userSearch"); }
    std::shared_ptr<FormEngineDeferred<AddressSearchResult>> searchResult() const
    {
        return deferredAt<AddressSearchResult>("searchResult");
    }
};

class GeolocationCurrentLocationRequestedEvent : public FormEngineRequestEvent<GeolocationPosition> {
public:
    using FormEngineRequestEvent::FormEngineRequestEvent;
};

class AssignRequestedEvent : public FormEngineRequestEvent<AssignResult> {
public:
    using FormEngineRequestEvent::FormEngineRequestEvent;
    std::int64_t userOrGroupId() const { return getInt64("userOrGroupId").value_or(0); }
    std::optional<std::string> assigneeName() const { return getString("assigneeName"); }
};

class SearchRequestedEvent : public FormEngineEvent {
public:
    using FormEngineEvent::FormEngineEvent;
    std::optional<FormEngineSearchRequest> request() const;
    // Absent when any element is not a text.
    std::optional<std::vector<std::string>> locationIds() const;
};

class FormCloseRequestedEvent : public FormEngineEvent {
public:
    using FormEngineEvent::FormEngineEvent;
};

class UpdateDetailViewErrorStateEvent : public FormEngineEvent {
public:
    using FormEngineEvent::FormEngineEvent;
    bool isError() const { return getBool("isError").value_or(false); }
};

class PresentMapRequestedEvent : public FormEngineRequestEvent<LocationDataList> {
public:
    using FormEngineRequestEvent::FormEngineRequestEvent;
    std::optional<std::string> data() const { return getString("data"); }
    // The array under "locations"'s own "locations"; absent when either is
    // missing or the array cannot be written.
    std::optional<LocationDataList> locations() const;
    std::optional<std::int64_t> maxEntries() const { return getInt64("maxEntries"); }
    std::optional<double> zoomKm() const { return getDouble("zoomKm"); }
    std::optional<bool> editable() const { return getBool("editable"); }
};

class UserSearchRequestedEvent : public FormEngineRequestEvent<UserAndGroupSearchResponse> {
public:
    using FormEngineRequestEvent::FormEngineRequestEvent;
    // Made through the core on the first read and kept, absent included.
    std::shared_ptr<UserAndGroupSearchRequest> searchRequest() const;
    void setSearchRequest(std::shared_ptr<UserAndGroupSearchRequest> request);

private:
    mutable bool searchRequestRead_ = false;
    mutable std::shared_ptr<UserAndGroupSearchRequest> searchRequest_;
};

class ToolbarHideRequestedEvent : public FormEngineEvent {
public:
    using FormEngineEvent::FormEngineEvent;
};

class ToolbarShowRequestedEvent : public FormEngineEvent {
public:
    using FormEngineEvent::FormEngineEvent;
};

class FormLibrariesRequestedEvent : public FormEngineRequestEvent<FormLibrariesResponse> {
public:
    using FormEngineRequestEvent::FormEngineRequestEvent;
};

class OpenFileDataRequestedEvent : public FormEngineEvent {
public:
    using FormEngineEvent::FormEngineEvent;
    std::optional<std::string> controlId() const { return getString("controlId"); }
    std::optional<std::int64_t> valueIndex() const { return getInt64("valueIndex"); }
    std::optional<std::string> fileName() const { return getString("fileName"); }
};

class DialogModeRequestedEvent : public FormEngineEvent {
public:
    using FormEngineEvent::FormEngineEvent;
};

class ExitDialogModeRequestedEvent : public FormEngineEvent {
public:
    using FormEngineEvent::FormEngineEvent;
};

} // namespace Pontrel
