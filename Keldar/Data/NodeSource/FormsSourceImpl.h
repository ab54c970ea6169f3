#pragma once
// FormsSourceImpl: the forms source of one data store. Construction lays out
// the forms folders (forms, forms/data, forms/index, forms/archive; see
// FormsSource.h) and sweeps the archive of entries older than 28 days;
// make() then subscribes to the node, upload and index events, with
// handlers that hold the source weakly, so an event delivered while the
// data store releases the source reaches nothing. Destruction unsubscribes
// first and writes nothing.
//
// A form library's submenus (New, Drafts, Submitted, Tasks, Search) are
// built from its settings the first time its children are listed and kept
// for the life of the source; their identities are never reused or stored.
//
// Threads: any thread may call any operation, but loading data (getDataForNode,
// loadResource, loadSchema) may block up to 120 s for a download: never call
// them on the UI thread (the forms engine host calls them off it).
// cacheMutex (recursive) guards nodeCache and metadataCache and is held for
// the whole of getFormLibraryInfo, which takes the lock of libraryInfos
// inside it: always cacheMutex first. The settings readers take no lock of the source.
// Lucene++ stays out of this header.

#include "Keldar/Data/NodeIDCollections.h"
#include "Keldar/Data/NodeSource/FormsSource.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/ConcurrentHashMap.h"
#include "Ostrum/Event.h"
#include "Ostrum/HasEventHandlers.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <string>

class NodeIndex;
class OutputStream;
class UploadQueueItem;
class UUID;
namespace Lucene {
class TermQuery;
}

// Callers waiting for one node's data file: one data event wakes them all,
// the last one out removes the record.
struct FormDataWait {
    std::promise<bool> promise;
    std::shared_future<bool> woken;
    int waiters = 0; // under dataWaitMutex
};
using FormDataWaitPtr = boost::shared_ptr<FormDataWait>;

// The submenus of one form library. Drafts and Submitted nodes exist also
// when the library does not list them; an empty record has five nulls.
struct FormLibraryInfo {
    NodeIDPtr libraryId;
    NodePtr newNode;
    NodePtr draftsNode;
    NodePtr submittedNode;
    NodeIDListPtr children; // the listed submenus, in listing order
};

class FormsSourceImpl : public FormsSource,
                        public HasEventHandlers,
                        public HasDataStoreRef,
                        public boost::enable_shared_from_this<FormsSourceImpl> {
public:
    // Creates the forms folders (0700) and sweeps the archive; subscribes to
    // nothing (make does, once the source is owned). Failures to create the
    // folders or to list the archive pass on.
    explicit FormsSourceImpl(const boost::shared_ptr<DataStore>& dataStore);
    ~FormsSourceImpl() override;

    // The six subscriptions, each holding the source weakly. Call once, on
    // a source owned by a shared pointer.
    void subscribeToEvents();

    NodePtr getNode(const NodeID& id) override;
    void rebuildFormIndex() override;
    NodeIDListPtr listChildrenFor(const NodeID& id) override;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override;
    NodeIDListPtr listFormsInLibraryMatching(std::int64_t libraryId, const std::string& state,
                                             QueryPtr extraQuery) override;
    NodeIDListPtr listFormsForUuid(const std::string& uuid) override;
    NodeIDListPtr listChildFormsForLibrary(std::int64_t libraryId, const std::string& state,
                                           const std::string& uuid) override;
    NodeIDPtr makeNewDraftOrFindExisting(NodeIDPtr library, bool alwaysNew) override;
    NodeIDPtr makeLinkedFormInstance(NodeIDPtr library, NodeIDPtr parent, const std::string& metadata) override;
    NodeIDPtr makeSearchForm(NodeIDPtr library) override;
    void saveInstanceData(NodeIDPtr library, NodeIDPtr instance, const std::string& data) override;
    std::string submitInstanceData(NodeIDPtr library, NodeIDPtr instance, const std::string& data) override;
    std::string loadInstanceData(NodeIDPtr library, NodeIDPtr instance) override;
    void deleteSyncedFormInstance(NodeIDPtr library, NodeIDPtr instance) override;
    void removeInstanceData(NodeIDPtr library, NodeIDPtr instance) override;
    std::string loadResource(NodeIDPtr library, const std::string& resourceName) override;
    boost::shared_ptr<TemporaryNonsecureFile> getResourceFile(NodeIDPtr library,
                                                              const std::string& resourceName) override;
    std::string loadSchema(NodeIDPtr library) override;
    FormMetadataPtr getFormMetadata(NodeIDPtr instance) override;
    void generateFormMetadata(NodePtr node) override;
    boost::filesystem::path getPathForInstanceData(NodeIDPtr library, NodeIDPtr instance) override;
    NodeIDPtr schemaNodeIDForLibrary(NodeIDPtr library) override;
    bool isSchemaConfigured(NodeIDPtr library) override;
    bool usesDraftsFolder(NodeIDPtr library) override;
    bool shouldSyncDrafts(NodeIDPtr library) override;
    bool usesSubmittedFolder(NodeIDPtr library) override;
    bool allowsServerSubmit(NodeIDPtr library) override;
    bool alwaysStartBlank(NodeIDPtr library) override;
    bool allowSearch(NodeIDPtr library) override;
    std::int64_t getFormSubmissionFolderId(NodeIDPtr library) override;
    NodeIDPtr getFormUploadFolderNodeIdPtr(NodeIDPtr library, const std::string& state) override;
    NodeIDPtr getFormSubmissionFolderNodeIdPtr(NodeIDPtr library) override;
    NodeIDPtr getFormDraftFolderNodeIdPtr(NodeIDPtr library) override;
    std::int64_t getFormDraftFolderId(NodeIDPtr library) override;
    bool hasFormDraftFolderId(LibraryDTOPtr library) override;
    bool hasFormSchemaNodeId(LibraryDTOPtr library) override;
    std::int64_t getFormSchemaNodeId(LibraryDTOPtr library) override;
    NodeIDPtr getFormSchemaNodeIdPtr(LibraryDTOPtr library) override;
    NodeIDPtr getFormInstanceNodeIdIfPresent(std::int64_t id) override;
    boost::shared_ptr<ServerModel::LibraryFormsConfiguration> getFormsConfiguration(NodeIDPtr library) override;
    bool hasNewDrafts(NodeIDPtr library) override;
    NodeIDListPtr getNewDrafts(NodeIDPtr library) override;

    // Presence and value of the settings on a library record (never null):
    // from its forms configuration, or from the record itself without one.
    bool hasFormSchemaNodePath(LibraryDTOPtr library);
    std::string getFormSchemaNodePath(LibraryDTOPtr library);
    bool hasUseDraftsFolder(LibraryDTOPtr library);
    bool hasSyncDrafts(LibraryDTOPtr library);
    bool hasAllowServerSubmit(LibraryDTOPtr library);
    bool hasAlwaysStartBlank(LibraryDTOPtr library);
    bool hasAllowSearch(LibraryDTOPtr library);
    bool hasFormSubmissionFolderId(LibraryDTOPtr library);

    // The library's submenus, built on its first listing. Throws (storing
    // nothing) when the data store is gone.
    FormLibraryInfo getFormLibraryInfo(const NodeID& library);

    // A term query on "metadata.state" for the state.
    boost::shared_ptr<Lucene::TermQuery> queryByState(const std::string& state);

    // The unqueued-save flag: forms/data/VALUE.hasUnqueuedSave, an empty
    // file whose presence (any file type) marks a save not yet queued for
    // upload. Setting and resetting log their failures and never throw.
    boost::filesystem::path getPathForInstanceDataUnqueuedSaveFlag(const NodeIDPtr& instance);
    void setUnqueuedSaveFlag(const NodeIDPtr& instance);
    void resetUnqueuedSaveFlag(const NodeIDPtr& instance);
    bool hasUnqueuedSave(const NodeIDPtr& instance);
    // forms/index/FormInstance-VALUE with the signed value.
    boost::filesystem::path getMetadataIndexFilename(const FormMetadataPtr& metadata) const;
    // The name ending in ".form" (compared byte for byte); the node is not
    // used.
    static std::string ensureFilenameExtension(const std::string& name, const NodePtr& node);
    // The library's record; null without a data store.
    LibraryDTOPtr getLibrary(const NodeIDPtr& library);
    // Writes the data text, all of it and nothing else, into the stream.
    static std::function<void(boost::shared_ptr<OutputStream>)> instanceDataWriter(const std::string& data);

    // The node's current data text: a local save not yet queued, else a
    // pending upload's copy, else a device instance's data file ("" when it
    // has none), else the node's data file, waiting for its download up to
    // the data wait time. Zyr::NotFoundException when there is nothing;
    // storage errors pass on. Blocks: never call it on the UI thread (the
    // forms engine host calls it off it). Holds no lock of the source while
    // it waits.
    std::string getDataForNode(const NodeIDPtr& id);
    // The text of the item's enqueued copy; Zyr::NotFoundException without
    // one.
    std::string getDataForUploadItem(const boost::shared_ptr<UploadQueueItem>& item);
    // 120 s unless shortened (tests).
    void setDataWaitTime(std::chrono::steady_clock::duration waitTime);
    // How long a submit waits, without cacheMutex, for its upload to be
    // queued before it clears the unqueued-save flag; 30 s.
    void setUploadHandOverWait(std::chrono::steady_clock::duration waitTime) { uploadHandOverWait = waitTime; }
    // Nodes with a waiting caller.
    std::size_t dataWaitCount() const;
    // Held while a caller joins or leaves a wait (tests hold it to keep a
    // woken caller inside its wait).
    std::mutex& dataWaitLock() { return dataWaitMutex; }

    // The library's document at the resource path: the candidates named
    // like its last component whose channel path ends with the path (any
    // letter case), as written or percent-encoded. Never null: throws
    // Zyr::NotFoundException, or UnsupportedPathException for "../" before
    // any look-up.
    NodeIDPtr findResource(const NodeIDPtr& library, const std::string& path);

    // The id of an instance made on the device from its UUID: the folded
    // UUID made negative, never 0.
    static std::int64_t draftIdFor(const UUID& uuid);

    // Once a synced copy of a form exists (or a local copy's upload was
    // aborted): takes the form's local copies (same UUID, same library) out
    // of the index, deletes their backups and raises one
    // FormEvents::FormLocalNodeReplacedEvent each on the UI thread, naming
    // the given identity as the synced one, and drops them from the caches.
    // A local copy saved again since its submission stays. With
    // includeSyncedCopies, synced matches only have their library
    // invalidated. Holds cacheMutex only to drop cache entries; failures
    // of its look-ups are logged and stop it, index errors pass on.
    void removeLocalSubmittedCopies(const NodeIDPtr& id, bool includeSyncedCopies);

    // The event handlers, on the thread that delivers the event.
    void onNodePropertiesUpdated(const EventPtr& event);
    void onNodeSourceUploadFailed(const EventPtr& event);
    void onNodeDeleted(const EventPtr& event);
    void onNodeDataProcessed(const EventPtr& event);

    const boost::filesystem::path& getFormsFolder() const { return formsFolder; }
    const boost::filesystem::path& getDataFolder() const { return dataFolder; }
    const boost::filesystem::path& getIndexFolder() const { return indexFolder; }
    const boost::filesystem::path& getArchiveFolder() const { return archiveFolder; }

private:
    // The store's node index; null without a store or index.
    static boost::shared_ptr<NodeIndex> nodeIndexOf(const boost::shared_ptr<DataStore>& store);
    // The library's server record; null without a store or record.
    LibraryDTOPtr libraryRecord(const NodeIDPtr& library) const;
    void sweepArchive();
    // A new draft's or search form's metadata: fresh negative id and UUID,
    // the library, the state, the login name as assignee and creator.
    FormMetadataPtr makeDeviceInstanceMetadata(const NodeIDPtr& library, const std::string& state);
    // Enters the record's node and the record into the caches.
    void cacheInstance(const FormMetadataPtr& metadata);
    std::string waitForNodeData(const NodePtr& node, const NodeID& id);
    // Replaces the instance's data file with the text through a synced
    // temporary file beside it, setting the unqueued-save flag before the
    // rename. On failure the previous file stays and the error passes on.
    void replaceInstanceData(const NodeIDPtr& instance, const std::string& data);
    // Moves the file into the archive under its own name and dates it now,
    // so the archive keeps it for the full 28 days. False on failure.
    bool moveToArchive(const boost::filesystem::path& file, boost::system::error_code& error) const;
    // The end of a synced instance's server delete: on success the pending
    // upload and the local files go; on failure all stay.
    void finishSyncedDelete(const NodeIDPtr& library, const NodeIDPtr& instance, const NodePtr& node,
                            bool succeeded);

    Zyr::ConcurrentHashMap<std::int64_t, FormLibraryInfo> libraryInfos;
    std::map<NodeIDPtr, FormMetadataPtr, NodeIDPtrComparer> metadataCache;
    std::map<NodeIDPtr, NodePtr, NodeIDPtrComparer> nodeCache;
    std::atomic<std::int64_t> nextSubmenuId{0};
    boost::filesystem::path formsFolder;
    boost::filesystem::path dataFolder;
    boost::filesystem::path indexFolder;
    boost::filesystem::path archiveFolder;
    std::recursive_mutex cacheMutex;
    const std::string metadataField = "metadata";
    const std::string uuidField = "uuid";
    const std::string formLibraryIdField = "formLibraryId";
    const double archiveMaxAge = 2419200.0; // 28 days, in seconds
    Zyr::ConcurrentHashMap<std::int64_t, FormDataWaitPtr> dataPromises;
    // Held while a caller joins or leaves a wait.
    std::mutex dataWaitMutex;
    std::atomic<std::chrono::steady_clock::duration> dataWaitTime{std::chrono::seconds(120)};
    std::atomic<std::chrono::steady_clock::duration> uploadHandOverWait{std::chrono::seconds(30)};
};

using FormsSourceImplPtr = boost::shared_ptr<FormsSourceImpl>;
