// The form library settings: read afresh from the library's server record on
// every call, from its forms configuration or, without one, from the same
// key on the record itself. Nothing here throws, logs or takes a lock of the
// source.

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/NodeSource/FormsSourceImpl.h"
#include "Keldar/Data/NodeSource/SyncLibraries.h"
#include "Keldar/Generated/ServerModel/LibraryDTO.h"
#include "Keldar/Generated/ServerModel/LibraryFormsConfiguration.h"
#include "Ostrum/ExceptionBase.h"
#include "Ostrum/StringUtil.h"

namespace {

using FormsConfiguration = ServerModel::LibraryFormsConfiguration;
using FormsLibraryDTOPtr = boost::shared_ptr<ServerModel::LibraryDTO>;

// One setting: its key, and the configuration's accessors of that key.
template <class T>
struct FormsSetting {
    // Used only for a record without a forms configuration; with one, the two accessors below
    // answer instead.
    const char* key;
    bool (FormsConfiguration::*has)() const;
    T (FormsConfiguration::*get)() const;
};

// The key and both accessors must belong to the same setting. The compiler checks only their
// types, so a getter of another bool setting would be accepted here unnoticed.
const FormsSetting<bool> kUseDraftsFolder{"useDraftsFolder", &FormsConfiguration::hasUseDraftsFolder,
                                          &FormsConfiguration::getUseDraftsFolder};
const FormsSetting<bool> kSyncDrafts{"syncDrafts", &FormsConfiguration::hasSyncDrafts,
                                     &FormsConfiguration::getSyncDrafts};
const FormsSetting<bool> kAllowServerSubmit{"allowServerSubmit", &FormsConfiguration::hasAllowServerSubmit,
                                            &FormsConfiguration::getAllowServerSubmit};
const FormsSetting<bool> kAlwaysStartBlank{"alwaysStartBlank", &FormsConfiguration::hasAlwaysStartBlank,
                                           &FormsConfiguration::getAlwaysStartBlank};
const FormsSetting<bool> kAllowSearch{"allowSearch", &FormsConfiguration::hasAllowSearch,
                                      &FormsConfiguration::getAllowSearch};
const FormsSetting<std::int64_t> kFormSubmissionFolderId{"formSubmissionFolderId",
                                                         &FormsConfiguration::hasFormSubmissionFolderId,
                                                         &FormsConfiguration::getFormSubmissionFolderId};
const FormsSetting<std::int64_t> kFormDraftFolderId{"formDraftFolderId", &FormsConfiguration::hasFormDraftFolderId,
                                                    &FormsConfiguration::getFormDraftFolderId};
const FormsSetting<std::int64_t> kFormSchemaNodeId{"formSchemaNodeId", &FormsConfiguration::hasFormSchemaNodeId,
                                                   &FormsConfiguration::getFormSchemaNodeId};
// The record's fallback of the schema path uses this key for presence and
// value alike.
const FormsSetting<std::string> kFormSchemaNodePath{"formSchemaNodePath", &FormsConfiguration::hasFormSchemaNodePath,
                                                    &FormsConfiguration::getFormSchemaNodePath};

// The overload is chosen by the setting's type through the out parameter, which must match exactly
// because it is a reference. A setting of a new type needs an overload of its own.
void readFormsRecordValue(const ServerModel::LibraryDTO& record, const char* key, bool& out)
{
    out = record.getBool(key);
}

void readFormsRecordValue(const ServerModel::LibraryDTO& record, const char* key, std::int64_t& out)
{
    out = record.getInt64_t(key);
}

void readFormsRecordValue(const ServerModel::LibraryDTO& record, const char* key, std::string& out)
{
    out = record.getString(key);
}

template <class T>
bool formsSettingPresent(const FormsLibraryDTOPtr& record, const FormsSetting<T>& setting)
{
    // The record must not be null. A configuration replaces the record's own keys completely: if
    // it lacks "syncDrafts", the setting counts as absent even when the record itself has that
    // key.
    if (const boost::shared_ptr<FormsConfiguration> configuration = record->getFormsConfiguration()) {
        return ((*configuration).*setting.has)();
    }
    return record->hasKey(setting.key);
}

template <class T>
T formsSettingValue(const FormsLibraryDTOPtr& record, const FormsSetting<T>& setting)
{
    // Has to choose between configuration and record just as formsSettingPresent does, or the
    // presence check would speak for one place and the value come from the other.
    if (const boost::shared_ptr<FormsConfiguration> configuration = record->getFormsConfiguration()) {
        return ((*configuration).*setting.get)();
    }
    T value{};
    readFormsRecordValue(*record, setting.key, value);
    return value;
}

// The setting of the record, or the default when there is no record or the
// setting is not given.
template <class T>
T formsSettingOr(const FormsLibraryDTOPtr& record, const FormsSetting<T>& setting, T fallback)
{
    // The null check comes first because both helpers dereference the record.
    if (!record || !formsSettingPresent(record, setting)) {
        return fallback;
    }
    return formsSettingValue(record, setting);
}

// Zero is accepted as a folder id. The -1 that the folder getters return for a missing setting
// becomes null here.
NodeIDPtr formsChannelNodeAtOrAboveZero(std::int64_t folderId)
{
    return folderId >= 0 ? NodeID::makeChannelNodeID(folderId) : NodeIDPtr();
}

} // namespace

// Null stands for no store, no library id, no sync libraries or no record for the library. The
// methods that take a node id build on this and answer with their defaults in those cases.
FormsSource::LibraryDTOPtr FormsSourceImpl::libraryRecord(const NodeIDPtr& library) const
{
    const DataStorePtr store = getDataStore();
    if (!store || !library) {
        return {};
    }
    boost::shared_ptr<SyncLibraries> libraries;
    try {
        libraries = store->getSyncLibraries();
    } catch (const Zyr::ExceptionBase&) {
        // The store's strict getter: no libraries in this store.
        return {};
    }
    return libraries ? libraries->getLibraryDTO(library) : LibraryDTOPtr();
}

// Like the other methods here that take a record, this needs a non-null one; callers test the
// result of libraryRecord first.
bool FormsSourceImpl::hasFormDraftFolderId(LibraryDTOPtr library)
{
    return formsSettingPresent(library, kFormDraftFolderId);
}

bool FormsSourceImpl::hasFormSchemaNodeId(LibraryDTOPtr library)
{
    return formsSettingPresent(library, kFormSchemaNodeId);
}

std::int64_t FormsSourceImpl::getFormSchemaNodeId(LibraryDTOPtr library)
{
    return formsSettingValue(library, kFormSchemaNodeId);
}

NodeIDPtr FormsSourceImpl::getFormSchemaNodeIdPtr(LibraryDTOPtr library)
{
    const std::int64_t id = getFormSchemaNodeId(library);
    // Stricter than the folder ids: 0 also gives null here.
    return id > 0 ? NodeID::makeChannelNodeID(id) : NodeIDPtr();
}

bool FormsSourceImpl::hasFormSchemaNodePath(LibraryDTOPtr library)
{
    return formsSettingPresent(library, kFormSchemaNodePath);
}

std::string FormsSourceImpl::getFormSchemaNodePath(LibraryDTOPtr library)
{
    return formsSettingValue(library, kFormSchemaNodePath);
}

bool FormsSourceImpl::hasUseDraftsFolder(LibraryDTOPtr library)
{
    return formsSettingPresent(library, kUseDraftsFolder);
}

bool FormsSourceImpl::hasSyncDrafts(LibraryDTOPtr library)
{
    return formsSettingPresent(library, kSyncDrafts);
}

bool FormsSourceImpl::hasAllowServerSubmit(LibraryDTOPtr library)
{
    return formsSettingPresent(library, kAllowServerSubmit);
}

bool FormsSourceImpl::hasAlwaysStartBlank(LibraryDTOPtr library)
{
    return formsSettingPresent(library, kAlwaysStartBlank);
}

bool FormsSourceImpl::hasAllowSearch(LibraryDTOPtr library)
{
    return formsSettingPresent(library, kAllowSearch);
}

bool FormsSourceImpl::hasFormSubmissionFolderId(LibraryDTOPtr library)
{
    return formsSettingPresent(library, kFormSubmissionFolderId);
}

bool FormsSourceImpl::usesDraftsFolder(NodeIDPtr library)
{
    // A library that says nothing uses the drafts folder.
    return formsSettingOr(libraryRecord(library), kUseDraftsFolder, true);
}

bool FormsSourceImpl::shouldSyncDrafts(NodeIDPtr library)
{
    // Off unless the library asks for it, and while it is off getFormUploadFolderNodeIdPtr gives
    // no folder for drafts.
    return formsSettingOr(libraryRecord(library), kSyncDrafts, false);
}

bool FormsSourceImpl::usesSubmittedFolder(NodeIDPtr library)
{
    // Only a forms configuration can hide the Submitted submenu; without the
    // key in it, it is hidden.
    const LibraryDTOPtr record = libraryRecord(library);
    if (!record) {
        return true;
    }
    const boost::shared_ptr<FormsConfiguration> configuration = record->getFormsConfiguration();
    // Unlike allowsServerSubmit, this ignores the key on the record itself. A record without a
    // configuration but with "allowServerSubmit" set to false gives true here and false there.
    return configuration ? configuration->getAllowServerSubmit() : true;
}

bool FormsSourceImpl::allowsServerSubmit(NodeIDPtr library)
{
    return formsSettingOr(libraryRecord(library), kAllowServerSubmit, true);
}

bool FormsSourceImpl::alwaysStartBlank(NodeIDPtr library)
{
    return formsSettingOr(libraryRecord(library), kAlwaysStartBlank, true);
}

bool FormsSourceImpl::allowSearch(NodeIDPtr library)
{
    return formsSettingOr(libraryRecord(library), kAllowSearch, false);
}

std::int64_t FormsSourceImpl::getFormSubmissionFolderId(NodeIDPtr library)
{
    // The fallback is spelled as a 64-bit value because the template deduces T from both
    // arguments; a plain -1 is an int and would not compile.
    return formsSettingOr(libraryRecord(library), kFormSubmissionFolderId, std::int64_t{-1});
}

std::int64_t FormsSourceImpl::getFormDraftFolderId(NodeIDPtr library)
{
    return formsSettingOr(libraryRecord(library), kFormDraftFolderId, std::int64_t{-1});
}

boost::shared_ptr<ServerModel::LibraryFormsConfiguration> FormsSourceImpl::getFormsConfiguration(NodeIDPtr library)
{
    const LibraryDTOPtr record = libraryRecord(library);
    return record ? record->getFormsConfiguration() : boost::shared_ptr<FormsConfiguration>();
}

// Chooses the folder an instance in the given state is uploaded to; null means it must not be
// uploaded, and submitInstanceData throws on that. The settings called here each look up the
// library record again.
NodeIDPtr FormsSourceImpl::getFormUploadFolderNodeIdPtr(NodeIDPtr library, const std::string& state)
{
    if (!allowsServerSubmit(library)) {
        return {};
    }
    const std::string lowered = StringUtil::toLower(state);
    // The state is lower-cased first, so "Draft" and "draft" are treated alike. Any state other
    // than these two, an empty one included, goes straight to the submission folder.
    if (lowered == DRAFT_STATE || lowered == NEW_STATE) {
        if (!shouldSyncDrafts(library)) {
            return {};
        }
        // Synced drafts without a folder of their own fall through to the submission folder: with
        // a draft id of -1 and a submission id of 42, a draft goes to 42. Both ids negative give
        // null.
        if (const NodeIDPtr draftFolder = formsChannelNodeAtOrAboveZero(getFormDraftFolderId(library))) {
            return draftFolder;
        }
    }
    return formsChannelNodeAtOrAboveZero(getFormSubmissionFolderId(library));
}

NodeIDPtr FormsSourceImpl::getFormSubmissionFolderNodeIdPtr(NodeIDPtr library)
{
    return getFormUploadFolderNodeIdPtr(library, SUBMITTED_STATE);
}

NodeIDPtr FormsSourceImpl::getFormDraftFolderNodeIdPtr(NodeIDPtr library)
{
    // Follows the same fallback, so the result may be the submission folder. Code that needs to
    // know whether a separate draft folder is set should ask getFormDraftFolderId.
    return getFormUploadFolderNodeIdPtr(library, DRAFT_STATE);
}
