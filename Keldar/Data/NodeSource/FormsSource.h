#pragma once
// FormsSource: the data store's node source of form submenus and form
// instances, and child lister of form libraries and submenus (one per
// signed-in server). It lays out the forms folders below the data store's
// folder, keeps form instances on the device for the forms engine host and
// reads the form libraries' settings. Any thread may call it.
//
// Forms folders below the data store's base folder:
//   forms/data/VALUE                  the data text of one instance (VALUE:
//                                     the signed decimal id value)
//   forms/data/VALUE.hasUnqueuedSave  a save not yet queued for upload
//   forms/index/FormInstance--12      backup of the node of an instance made
//                                     on the device (negative value)
//   forms/archive/NAME                removed instances' files, deleted once
//                                     older than 28 days

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

class DataStore;
class FormMetadata;
class TemporaryNonsecureFile;
namespace Lucene {
class Query;
}
namespace ServerModel {
class LibraryDTO;
class LibraryFormsConfiguration;
} // namespace ServerModel

class FormsSource : public NodeSource, public ChildLister, public Zyr::Component {
public:
    using LibraryDTOPtr = boost::shared_ptr<ServerModel::LibraryDTO>;
    using FormMetadataPtr = boost::shared_ptr<FormMetadata>;
    using QueryPtr = boost::shared_ptr<Lucene::Query>;
    // Seconds since the epoch.
    using Clock = std::function<std::time_t()>;

    // A resource path that climbs out of its library ("../"); no message.
    class UnsupportedPathException : public Zyr::ExceptionBase {
    public:
        UnsupportedPathException() = default;
    };

    // The states of form instances and submenus ("metadata.state").
    static const std::string NEW_STATE;       // "new"
    static const std::string DRAFT_STATE;     // "draft"
    static const std::string SUBMITTED_STATE; // "submitted"
    static const std::string SEARCH_STATE;    // "search"
    static const std::string TASKS_ID;        // "tasks"

    // The forms source of the data store, subscribed to its events.
    static boost::shared_ptr<FormsSource> make(const boost::shared_ptr<DataStore>& dataStore);

    // The prefix followed by the local time as " %b %d %R" in the C locale
    // (English month abbreviations whatever locale the process set), with
    // the time zone of TZ or the system.
    static std::string generateTitleStamp(const std::string& prefix);
    static std::string generateDraftTitleStamp();     // "Draft Mar 05 14:07"
    static std::string generateSubmittedTitleStamp(); // "Submitted ..."
    // The clock of the stamps; an empty one restores the system clock.
    // Any thread.
    static void setTitleStampClock(Clock clock);

    ~FormsSource() override = default;

    virtual void rebuildFormIndex() = 0;
    NodeIDListPtr listChildrenFor(const NodeID& id) override = 0;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override = 0;
    virtual NodeIDListPtr listFormsInLibraryMatching(std::int64_t libraryId, const std::string& state,
                                                     QueryPtr extraQuery) = 0;
    virtual NodeIDListPtr listFormsForUuid(const std::string& uuid) = 0;
    virtual NodeIDListPtr listChildFormsForLibrary(std::int64_t libraryId, const std::string& state,
                                                   const std::string& uuid) = 0;
    virtual NodeIDPtr makeNewDraftOrFindExisting(NodeIDPtr library, bool alwaysNew) = 0;
    virtual NodeIDPtr makeLinkedFormInstance(NodeIDPtr library, NodeIDPtr parent, const std::string& metadata) = 0;
    virtual NodeIDPtr makeSearchForm(NodeIDPtr library) = 0;
    virtual void saveInstanceData(NodeIDPtr library, NodeIDPtr instance, const std::string& data) = 0;
    virtual std::string submitInstanceData(NodeIDPtr library, NodeIDPtr instance, const std::string& data) = 0;
    virtual std::string loadInstanceData(NodeIDPtr library, NodeIDPtr instance) = 0;
    virtual void deleteSyncedFormInstance(NodeIDPtr library, NodeIDPtr instance) = 0;
    virtual void removeInstanceData(NodeIDPtr library, NodeIDPtr instance) = 0;
    virtual std::string loadResource(NodeIDPtr library, const std::string& resourceName) = 0;
    virtual boost::shared_ptr<TemporaryNonsecureFile> getResourceFile(NodeIDPtr library,
                                                                      const std::string& resourceName) = 0;
    virtual std::string loadSchema(NodeIDPtr library) = 0;
    virtual FormMetadataPtr getFormMetadata(NodeIDPtr instance) = 0;
    virtual void generateFormMetadata(NodePtr node) = 0;
    // The data file of a form instance: forms/data / the decimal id value.
    // The library is not used.
    virtual boost::filesystem::path getPathForInstanceData(NodeIDPtr library, NodeIDPtr instance) = 0;
    virtual NodeIDPtr schemaNodeIDForLibrary(NodeIDPtr library) = 0;
    virtual bool isSchemaConfigured(NodeIDPtr library) = 0;

    // Library settings, read afresh from the library's record on every call;
    // none throws, each answers its default without a record.
    virtual bool usesDraftsFolder(NodeIDPtr library) = 0;    // true
    virtual bool shouldSyncDrafts(NodeIDPtr library) = 0;    // false
    virtual bool usesSubmittedFolder(NodeIDPtr library) = 0; // true
    virtual bool allowsServerSubmit(NodeIDPtr library) = 0;  // true
    virtual bool alwaysStartBlank(NodeIDPtr library) = 0;    // true
    virtual bool allowSearch(NodeIDPtr library) = 0;         // false
    virtual std::int64_t getFormSubmissionFolderId(NodeIDPtr library) = 0; // -1
    // The server folder that receives a form in that state (any letter
    // case), or null.
    virtual NodeIDPtr getFormUploadFolderNodeIdPtr(NodeIDPtr library, const std::string& state) = 0;
    virtual NodeIDPtr getFormSubmissionFolderNodeIdPtr(NodeIDPtr library) = 0;
    virtual NodeIDPtr getFormDraftFolderNodeIdPtr(NodeIDPtr library) = 0;
    virtual std::int64_t getFormDraftFolderId(NodeIDPtr library) = 0; // -1
    virtual bool hasFormDraftFolderId(LibraryDTOPtr library) = 0;
    virtual bool hasFormSchemaNodeId(LibraryDTOPtr library) = 0;
    virtual std::int64_t getFormSchemaNodeId(LibraryDTOPtr library) = 0; // 0
    // A ChannelNode identity for a schema node id above 0, else null.
    virtual NodeIDPtr getFormSchemaNodeIdPtr(LibraryDTOPtr library) = 0;
    virtual NodeIDPtr getFormInstanceNodeIdIfPresent(std::int64_t id) = 0;
    // Null without a data store, library record or configuration.
    virtual boost::shared_ptr<ServerModel::LibraryFormsConfiguration> getFormsConfiguration(NodeIDPtr library) = 0;
    virtual bool hasNewDrafts(NodeIDPtr library) = 0;
    virtual NodeIDListPtr getNewDrafts(NodeIDPtr library) = 0;
};

using FormsSourcePtr = boost::shared_ptr<FormsSource>;
