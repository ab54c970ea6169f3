/*
 * Represents one form on the device: its metadata, its data, and the saving, submitting,
 * assigning, deleting and audit logging done to it. Properties are read from the forms source's
 * metadata record on each call and not copied here, so an answer follows the current record. Data
 * operations need both a forms source and a library with a valid identity. Slow loads run in the
 * background and hold a shared pointer to the instance; save and submit run on the caller's
 * thread. A failed submission keeps its text in submitData, from which a prompt can submit it
 * again.
 */
#include "Pontrel/ModelExtensions/Forms/FormInstance.h"

#include "Pontrel/Managers/AlertManager.h"
#include "Pontrel/ModelExtensions/Forms/FormLibrary.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Forms.h"
#include "Pontrel/generated/Wrappers/Localised.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Rest.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/generated/Wrappers/ServerModel_FormAssignment.h"
#include "Pontrel/generated/Wrappers/ServerModel_UsersAndGroups.h"
#include "Pontrel/generated/Wrappers/Sessions.h"
#include "Pontrel/generated/Wrappers/Sync.h"
#include "Pontrel/helpers/PontrelError.h"

#include "Halvik/Async/PromiseError.h"
#include "Halvik/Async/WorkQueueCalls.h"
#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Platform/Json/JsonService.h"
#include "Halvik/Platform/Platform.h"
#include "Halvik/Platform/PlatformFactory.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/Util/Bytes.h"
#include "Halvik/Util/BytesFactory.h"
#include "Halvik/Util/Date.h"
#include "Halvik/Util/Formatter.h"
#include "Halvik/Util/Log.h"

#include <cctype>
#include <cstdio>

namespace Pontrel {

namespace {

bool instanceIdentified(const std::shared_ptr<NodeID>& id)
{
    // Both the wrapper and the pointer inside it may be empty; code here tests this before calling
    // getValue.
    return id && id->ptr != NULLPTR;
}

std::shared_ptr<FormsSource> currentFormsSource()
{
    // Looked up anew for each operation, so a changed datastore is picked up; without one the
    // callers take their failure path.
    const auto store = getDataStore();
    return store ? store->getFormsSource() : nullptr;
}

// The instance's metadata record as the current forms source keeps it.
std::shared_ptr<FormMetadata> metadataRecordOf(const std::shared_ptr<NodeID>& instance)
{
    const auto source = currentFormsSource();
    return source ? source->getFormMetadata(instance) : nullptr;
}

// The library's identity, when the instance has a library with one.
std::shared_ptr<NodeID> libraryIdOf(const std::shared_ptr<FormLibrary>& library)
{
    const auto id = library ? library->nodeID() : nullptr;
    return instanceIdentified(id) ? id : nullptr;
}

const char* const LoadDataError = "Unexpected error loading data";
const char* const SubmitErrorTitle = "Submit Error";
const char* const SubmitErrorMessage = "An error occurred when submitting this form. You can try again now, or "
                                       "resubmit the form later under the Submitted forms menu.";

} // namespace

FormInstance::FormInstance(ConstructionKey key, std::shared_ptr<NodeID> nodeID, std::shared_ptr<NodeItem> parent,
                           std::shared_ptr<FormLibrary> form)
    : FormsNodeItem(key, std::move(nodeID), std::move(parent)), form_(std::move(form))
{
}

std::string FormInstance::auditNumber(std::int64_t value)
{
    // Keeps the last six digits and drops the sign: 1234567 gives "234567" and -42 gives "000042".
    // The remainder is taken before negating, so even the smallest 64-bit value can be negated
    // without overflow.
    std::int64_t rest = value % 1000000;
    if (rest < 0) {
        rest = -rest;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%06d", int(rest));
    return text;
}

// "{0} is 100% done" becomes "%@ is 100%% done". Arguments are used in the order the marks appear,
// whatever their digits, so a text must name them in the order the caller passes them. "{10}" has
// two digits and stays plain text. Percent signs inside arguments are harmless, as arguments are
// passed as values and not as part of the format.
std::string FormInstance::fillPlaceholders(const std::string& text, const std::vector<std::string>& arguments)
{
    // The formatter's own marks: every "%" of the text stays a percent sign
    // and each "{d}" becomes the next "%@".
    std::string format;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%') {
            format += "%%";
        } else if (text[at] == '{' && at + 2 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1]))
                   && text[at + 2] == '}') {
            format += "%@";
            // Skips the digit and the closing brace; the loop's own step passes the opening one.
            at += 2;
        } else {
            format += text[at];
        }
    }
    std::vector<Halvik::FormatArgument> values;
    for (const auto& argument : arguments) {
        values.push_back(Halvik::FormatArgument::from(argument));
    }
    return Halvik::Formatter::formatStringWithArgumentsArray(format, values);
}

std::shared_ptr<FormLibrary> FormInstance::form() const
{
    // Returns a copy of the pointer made under the mutex. Methods that use the library more than
    // once keep that copy, so a setForm on another thread can't change or release it halfway.
    const std::lock_guard<std::mutex> hold(formMutex_);
    return form_;
}

void FormInstance::setForm(std::shared_ptr<FormLibrary> library)
{
    const std::lock_guard<std::mutex> hold(formMutex_);
    form_ = std::move(library);
}

std::optional<std::string> FormInstance::getMetadataProperty(const std::string& key)
{
    const auto record = metadataRecordOf(nodeID());
    // Testing for the key keeps "not set" apart from a value that is set but empty.
    if (!record || !record->hasKey(key)) {
        return std::nullopt;
    }
    return record->getString(key);
}

std::optional<std::string> FormInstance::uuid()
{
    return getMetadataProperty("uuid");
}

std::optional<std::string> FormInstance::filename()
{
    return getMetadataProperty("filename");
}

void FormInstance::setMetadataProperty(const std::string& key, const std::string& value)
{
    // Without a record the value is dropped silently; callers get no sign of it.
    if (const auto record = metadataRecordOf(nodeID())) {
        record->setString(key, value);
    }
}

std::string FormInstance::getMetadataJSON()
{
    const auto record = metadataRecordOf(nodeID());
    return record ? record->toString() : std::string();
}

void FormInstance::updateMetadata(const std::string& metadataAsJsonString)
{
    if (const auto record = metadataRecordOf(nodeID())) {
        record->updateFromJsonString(metadataAsJsonString);
    }
}

std::optional<FormState> FormInstance::state()
{
    // Without a record, or with a text that makes no FormState, there is no state, and all the
    // predicates below answer false. A form of unknown state is thus neither new, draft, submitted
    // nor search.
    return FormState::makeInstance(getMetadataProperty("state"));
}

bool FormInstance::isNew()
{
    const auto current = state();
    return current && current->isNew();
}

bool FormInstance::isDraft()
{
    const auto current = state();
    return current && current->isDraft();
}

bool FormInstance::isSubmitted()
{
    const auto current = state();
    return current && current->isSubmitted();
}

bool FormInstance::isSearch()
{
    const auto current = state();
    return current && current->isSearch();
}

bool FormInstance::isNewOrDraft()
{
    return isDraft() || isNew();
}

bool FormInstance::isSubmittable()
{
    return isNewOrDraft();
}

std::string FormInstance::displayName()
{
    const auto title = getMetadataProperty("title");
    // An empty title counts as missing, so the item's ordinary title is shown.
    return title && !title->empty() ? *title : NodeItem::title();
}

std::string FormInstance::supplementaryText()
{
    const auto current = node();
    if (!current) {
        return {};
    }
    const auto description = getMetadataProperty("description");
    // The description wins over the modification time, and a time of 0 or less counts as unknown
    // and leaves the line empty.
    if (description && !description->empty()) {
        return *description;
    }
    const std::int64_t modified = current->getBinaryLastModifiedTime();
    if (modified > 0) {
        return "Modified " + Halvik::Date::fromMillisSince1970(modified).relativeTimeString();
    }
    return {};
}

bool FormInstance::isChildLinkedFormInstance() const
{
    const auto record = metadataRecordOf(nodeID());
    if (!record || !record->hasparent()) {
        return false;
    }
    const std::string parentLink = record->getparent();
    // What a script object turned into text reads as: no link.
    return !parentLink.empty() && parentLink != "[object Object]";
}

std::string FormInstance::icon() const
{
    return isChildLinkedFormInstance() ? "Child Form" : "Form";
}

bool FormInstance::isWritable()
{
    const auto record = metadataRecordOf(nodeID());
    // With no record to consult, the form is treated as read-only.
    return record && !record->getReadOnly();
}

bool FormInstance::dataIsReady()
{
    const auto current = node();
    const auto handle = current ? current->getNodeDataHandle() : nullptr;
    const auto data = handle ? handle->getData() : nullptr;
    return data && data->isFilePresent();
}

bool FormInstance::nodeNeedsSync()
{
    const auto current = node();
    // A pending upload destination decides first, even for a new form or a draft that is otherwise
    // held back.
    if (current && instanceIdentified(current->getUploadDestination())) {
        return true;
    }
    if (!current) {
        return false;
    }
    // New forms never wait for a sync, and drafts only when their library synchronises drafts; an
    // unknown library counts as one that doesn't.
    if (isNew()) {
        return false;
    }
    if (isDraft()) {
        const auto library = form();
        if (!library || !library->shouldSyncDrafts()) {
            return false;
        }
    }
    const auto id = current->getID();
    // A negative number is what marks the remaining instances as waiting: -12 needs a sync, 345
    // doesn't.
    return instanceIdentified(id) && id->getValue() < 0;
}

bool FormInstance::representsTheSameNode(const std::shared_ptr<NodeItem>& other)
{
    if (!other) {
        return false;
    }
    if (equals(other)) {
        return true;
    }
    const auto mine = nodeID();
    const auto theirs = other->nodeID();
    // The comparison is one-sided: only the other item has to be of the browse type, so swapping
    // the two items can change the answer.
    return instanceIdentified(mine) && instanceIdentified(theirs) && mine->getValue() == theirs->getValue()
        && theirs->isBrowseType();
}

DataOrError FormInstance::schema()
{
    const auto library = form();
    return library ? library->schema() : DataOrError::fromError("Could not load form definition");
}

Halvik::PromisePtr<std::string> FormInstance::loadSchema()
{
    // The shared pointer keeps the instance alive until the background task ends. It also means
    // the instance must be owned by a shared pointer when this is called.
    auto self = std::static_pointer_cast<FormInstance>(shared_from_this());
    return Halvik::callInBackground([self]() -> std::string {
        const DataOrError found = self->schema();
        // Success is judged by the data alone: an empty schema is a failure even when no error
        // text came with it, and the general message then stands in.
        if (!found.data.empty()) {
            return found.data;
        }
        throw Halvik::BaseError(found.error.empty() ? std::string("Could not load form definition") : found.error);
    });
}

Halvik::PromisePtr<std::string> FormInstance::loadData()
{
    auto self = std::static_pointer_cast<FormInstance>(shared_from_this());
    return Halvik::callInBackground([self]() -> std::string {
        const auto source = currentFormsSource();
        const auto library = libraryIdOf(self->form());
        if (!source || !library) {
            throw Halvik::BaseError(std::string(LoadDataError));
        }
        try {
            return source->loadInstanceData(library, self->nodeID());
        } catch (const PontrelError&) {
            const auto failure = std::current_exception();
            Halvik::Log::error(LoadDataError, failure);
            throw Halvik::BaseError(std::string(LoadDataError), failure);
        }
    });
}

Halvik::PromisePtr<std::string> FormInstance::loadMetadata()
{
    auto self = std::static_pointer_cast<FormInstance>(shared_from_this());
    return Halvik::callInBackground([self]() -> std::string { return self->getMetadataJSON(); });
}

void FormInstance::load(LoadCompletion completion)
{
    auto self = std::static_pointer_cast<FormInstance>(shared_from_this());
    Halvik::runInBackground([self, completion = std::move(completion)] {
        const DataOrError schema = self->schema();
        // Set to a failure beforehand, so a missing source, a library without identity and a
        // caught error all report the same text. Schema and data fail independently of each other,
        // and the completion receives both.
        DataOrError data = DataOrError::fromError("Error loading form instance from data store");
        const auto source = currentFormsSource();
        if (const auto library = source ? libraryIdOf(self->form()) : nullptr) {
            try {
                data = DataOrError::fromData(source->loadInstanceData(library, self->nodeID()));
            } catch (const PontrelError&) {
                Halvik::Log::error(LoadDataError, std::current_exception());
            }
        }
        // The results are captured by value because the background task's own variables are gone
        // by the time the main thread runs this.
        Halvik::runOnMain([completion, schema, data] {
            if (completion) {
                completion(schema, data);
            }
        });
    });
}

LocationDataList FormInstance::getFormdataLocations()
{
    LocationDataList list;
    const auto record = metadataRecordOf(nodeID());
    const auto app = getApp();
    const auto json = app && app->platformServices ? app->platformServices->jsonService() : nullptr;
    if (!record || !json) {
        return list;
    }
    Halvik::JsonArray dictionaries;
    if (const auto elements = record->getArrayOfObjects("locations")) {
        for (std::int32_t at = 0; at < elements->size(); ++at) {
            const auto element = elements->at(at);
            if (!element) {
                continue;
            }
            // Each element is written out as text and parsed again to get the plain JSON object
            // that deserialise takes. Null or unparsable elements are skipped, so the list can be
            // shorter than the record's array.
            const auto bytes = Halvik::Platform::Factory().bytesFactory()->fromUTF8String(element->toString());
            if (const auto parsed = bytes ? json->parse(*bytes) : std::nullopt) {
                dictionaries.push_back(*parsed);
            }
        }
    }
    list.deserialise(dictionaries);
    return list;
}

Halvik::PromisePtr<std::string> FormInstance::save(const std::string& data)
{
    // The work is done before returning, so the promise is already settled when the caller gets
    // it. It resolves with the same text that was passed in.
    auto promise = Halvik::Promise<std::string>::make();
    const auto source = currentFormsSource();
    const auto library = libraryIdOf(form());
    if (!source || !library) {
        promise->reject(std::make_exception_ptr(Halvik::PromiseError("Server unavailable")));
        return promise;
    }
    try {
        source->saveInstanceData(library, nodeID(), data);
        promise->resolve(data);
    } catch (const PontrelError&) {
        // Only PontrelError turns into a rejection; any other exception goes straight to the
        // caller.
        const auto failure = std::current_exception();
        Halvik::Log::error("Unexpected error saving data", failure);
        promise->reject(failure);
    }
    return promise;
}

std::optional<std::string> FormInstance::submit(const std::string& data)
{
    // Clears the text of an earlier failure, so that afterwards submitData is set only if this
    // attempt failed.
    submitData.reset();
    const auto source = currentFormsSource();
    if (const auto library = source ? libraryIdOf(form()) : nullptr) {
        try {
            // An empty text is the source's refusal before anything was
            // stored: no data on the device and no upload.
            auto result = source->submitInstanceData(library, nodeID(), data);
            if (!result.empty()) {
                return result;
            }
            Halvik::Log::error("Unexpected error submitting form: the forms source stored nothing");
        } catch (const PontrelError&) {
            Halvik::Log::error("Unexpected error submitting form", std::current_exception());
        }
    }
    // Reached when there was no source or library, when the source stored nothing and when it
    // threw. The text is kept before prompting because the retry reads it from here.
    submitData = data;
    // The state is read after the attempt. A form still new or draft gets no prompt, only the
    // empty result; the others are offered a retry.
    if (!isNewOrDraft()) {
        promptForRetry();
    }
    return std::nullopt;
}

void FormInstance::promptForRetry()
{
    const auto app = getApp();
    const auto alerts = app && app->managers ? app->managers->alertManager : nullptr;
    // Without an alert manager no one is asked, but submitData keeps the text.
    if (!alerts) {
        return;
    }
    // The user chose to retry: the submission still belongs to them even
    // when the tree has let the item go meanwhile.
    // Posted, so that submit returns at once even on the main thread, where
    // the manager would run the box before returning.
    auto self = std::static_pointer_cast<FormInstance>(shared_from_this());
    Halvik::runOnMain([self, alerts] {
        alerts
            ->showCustomAlert(SubmitErrorTitle, SubmitErrorMessage, DialogStyle::Plain,
                              {"Resubmit Later", "Try Again"})
            ->then(Halvik::WorkQueues::Main(), [self](const AlertResult& choice) {
                // Index 0 is "Resubmit Later", which leaves submitData as it is; the other button,
                // index 1, submits again. A retry that fails too can lead to the same prompt once
                // more.
                if (choice.buttonIndex != 0 && self->submitData) {
                    // The copy is needed: submit takes its text by reference and begins by
                    // resetting submitData, so passing the member itself would leave it reading a
                    // destroyed string.
                    const std::string again = *self->submitData;
                    self->submit(again);
                    Halvik::Log::warning("Re-trying failed submission of form data");
                }
            });
    });
}

void FormInstance::remove()
{
    const auto source = currentFormsSource();
    const auto library = form();
    // A usable identity can only come from a library that exists, so the test below also covers
    // the use of library further down.
    const auto libraryId = libraryIdOf(library);
    if (!source || !libraryId) {
        return;
    }
    try {
        // A new form is removed as plain instance data even if the library synchronises drafts.
        // Anything else goes through the synchronised deletion when the library does so, and is
        // otherwise removed like a new one.
        if (isNew()) {
            source->removeInstanceData(libraryId, nodeID());
        } else if (library->shouldSyncDrafts()) {
            source->deleteSyncedFormInstance(libraryId, nodeID());
        } else {
            source->removeInstanceData(libraryId, nodeID());
        }
    } catch (const PontrelError&) {
        Halvik::Log::error("Unexpected removing data", std::current_exception());
    }
}

Halvik::PromisePtr<std::string> FormInstance::assignToUserOrGroup(std::optional<std::int64_t> id,
                                                                  const std::string& assigneeName)
{
    auto promise = Halvik::Promise<std::string>::make();
    const auto request = WorkflowAssignmentRequest::make();
    const auto mine = nodeID();
    // The instance number is read only from a valid identity. An invalid one leaves the request
    // unfilled and is rejected below, before anything is sent.
    if (request && instanceIdentified(mine)) {
        request->setFormInstanceId(mine->getValue());
        request->setAssignmentType(AssignmentType::EDITOR);
        if (id) {
            if (const auto assignee = UserOrGroup::make()) {
                assignee->setId(*id);
                request->setAssignee(assignee);
            }
        }
    }
    const auto server = getServer();
    const auto controller = server ? server->getDeviceFormManagementController() : nullptr;
    if (!request || !instanceIdentified(mine) || !controller) {
        promise->reject(std::make_exception_ptr(
            Halvik::PromiseError("Couldn't get DeviceFormManagementController or create request")));
        return promise;
    }
    auto self = std::static_pointer_cast<FormInstance>(shared_from_this());
    const auto succeeded = [self, promise, server, assigneeName](std::shared_ptr<Request>) {
        // The previous assignee is read and logged before the sync is requested, as a sync may
        // bring a record that already names the new one. A missing or empty name is logged as
        // "Unknown".
        const auto previous = self->getMetadataProperty("assignee");
        self->formAssignedAuditLog(previous && !previous->empty() ? *previous : std::string("Unknown"), assigneeName);
        const auto store = server->getDataStore();
        if (const auto syncs = store ? store->getSyncController() : nullptr) {
            syncs->syncRequested(false);
        }
        promise->resolve(assigneeName);
    };
    const auto failed = [promise](std::shared_ptr<Request>) {
        promise->reject(std::make_exception_ptr(Halvik::PromiseError("Assign request failed")));
    };
    // The request itself selects the call: one with an assignee goes to that user or group, and
    // one made without an id goes to the current user.
    if (request->hasAssignee()) {
        controller->assignFormToUser(request, succeeded, failed, RequestPriority::Normal, true);
    } else {
        controller->assignFormToCurrentUser(request, succeeded, failed, RequestPriority::Normal, true);
    }
    return promise;
}

void FormInstance::writeAudit(int actionType, const std::string& text, const std::vector<std::string>& arguments)
{
    const auto library = form();
    // An entry needs both a library and a server; without either it is dropped silently, so
    // auditing never makes the audited action fail.
    if (!library) {
        return;
    }
    const auto server = getServer();
    if (!server) {
        return;
    }
    server->writeAuditLogEntry(static_cast<ActionType>(actionType), fillPlaceholders(text, arguments), nodeID(),
                               library->nodeID());
}

namespace {

std::string numberOf(const std::shared_ptr<NodeID>& id)
{
    // A missing identity is logged as "000000".
    return FormInstance::auditNumber(instanceIdentified(id) ? id->getValue() : 0);
}

} // namespace

void FormInstance::newDraftAuditLog()
{
    // Spares looking up the text when there is no library; writeAudit makes its own test, as the
    // library may change in between.
    if (form()) {
        writeAudit(int(ActionType::FormNew), LocalisedString::formInstance_audit_new_draft(), {numberOf(nodeID())});
    }
}

void FormInstance::discardDraftAuditLog()
{
    if (form()) {
        writeAudit(int(ActionType::FormDiscard), LocalisedString::formInstance_audit_discarded_draft(),
                   {numberOf(nodeID())});
    }
}

void FormInstance::submissionOpenedAuditLog()
{
    if (form()) {
        writeAudit(int(ActionType::FormOpenSubmitted), LocalisedString::formInstance_audit_opened_submission(),
                   {numberOf(nodeID())});
    }
}

void FormInstance::submittedAuditLog(const std::string& text)
{
    if (form()) {
        writeAudit(int(ActionType::FormSubmit), LocalisedString::formInstance_audit_submitted(),
                   {numberOf(nodeID()), text});
    }
}

void FormInstance::formAssignedAuditLog(const std::string& previousAssignee, const std::string& newAssignee)
{
    if (form()) {
        // Three marks are filled in order: the form's number, who had it before and who has it
        // now. A translation that swaps the names would log them the wrong way round.
        writeAudit(int(ActionType::FormReassigned), LocalisedString::formInstance_audit_reassigned(),
                   {numberOf(nodeID()), previousAssignee, newAssignee});
    }
}

} // namespace Pontrel
