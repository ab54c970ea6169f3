#pragma once
// DataStoreImpl: the data store of one server, in a folder of its own below
// the device's data-store root, named by the server's database id followed
// by "v5". Always held by a shared pointer: its components get a shared
// reference at construction and keep a weak one.
//
// init makes the components, each through the maker of its slot (see
// Makers), installs a fresh process-wide node factory, initialises and
// registers the components with it (the node index first), registers the
// application's local data store last and loads the editing manager. A
// failed init unregisters and shuts down what it had registered, so the
// factory it installed never points at a released component. shutdown
// aborts the sync, unregisters and shuts down every component and empties
// the slots, except the node action manager, node data factory and download
// queue, which stay (shut down) until the store goes.
//
// init and shutdown run once each, on the session's thread; getters may run
// on any thread meanwhile (each slot has its own lock).

#include "Keldar/Data/DataStore.h"
#include "Ostrum/AtomicPtr.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/weak_ptr.hpp>

#include <functional>
#include <string>

namespace Zyr {
class ComponentContainer;
} // namespace Zyr

class MenuSource;
class PinboardSource;
class SearchRunner;

class DataStoreImpl : public DataStore, public boost::enable_shared_from_this<DataStoreImpl> {
public:
    class DataStoreImplException : public Zyr::ExceptionBase {
    public:
        using Zyr::ExceptionBase::ExceptionBase;
    };
    // A strict getter found its slot empty; carries only where it was thrown.
    class MemberNotInitialized : public DataStoreImplException {
    public:
        using DataStoreImplException::DataStoreImplException;
    };

    // How the component of each slot is made, by the input it takes: the
    // store, nothing, the store for the constructor only, or the base path.
    // An empty maker leaves its slot empty. The defaults are the makers of
    // the components this program has.
    struct Makers {
        template <class T>
        using FromStore = std::function<boost::shared_ptr<T>(const DataStorePtr&)>;
        template <class T>
        using FromNothing = std::function<boost::shared_ptr<T>()>;
        template <class T>
        using FromPlainReference = std::function<boost::shared_ptr<T>(DataStore&)>;
        template <class T>
        using FromBasePath = std::function<boost::shared_ptr<T>(const boost::filesystem::path&)>;

        FromStore<NodeIndex> nodeIndex;
        FromStore<SyncLibraries> syncLibraries;
        FromStore<RecentGroupFactory> recentGroupFactory;
        FromStore<SavedSearches> savedSearches;
        FromStore<WorkspaceSource> workspaceSource;
        FromStore<SearchesMenuSource> searchesMenuSource;
        FromStore<SearchRunner> searchRunner;
        FromNothing<PinboardSource> pinboardSource;
        FromStore<SyncController> syncController;
        FromStore<AuditLogQueue> auditLogQueue;
        FromStore<DeviceLibraries> deviceLibraries;
        FromStore<VersionedNodes> versionedNodes;
        FromBasePath<DocumentAnnotationManager> documentAnnotationManager;
        FromStore<UploadQueue> uploadQueue;
        FromPlainReference<PendingUploadLister> pendingUploadLister;
        FromPlainReference<MainMenuFilter> mainMenuFilter;
        FromStore<BrowseSource> browseSource;
        FromStore<EditingManager> editingManager;
        FromNothing<MenuSource> menuSource;
        FromNothing<LinkDocumentManager> linkDocumentManager;
        FromStore<SearchFactory> searchFactory;
        FromStore<NodeActionManager> nodeActionManager;
        FromStore<SavedUIState> savedUIState;
        FromStore<FormsSource> formsSource;
        FromStore<PdfAttachmentSource> pdfAttachmentSource;
        FromStore<BridgeDelegateNodeSource> bridgeDelegateNodeSource;
        FromStore<NodeDataFactory> nodeDataFactory;
        FromStore<DownloadQueue> downloadQueue;
    };
    static Makers defaultMakers();
    // The makers the stores initialised from now on use (process-wide; tests
    // put doubles in). Any thread.
    static void setMakers(const Makers& makers);
    static Makers getMakers();

    // Creates the base path with its missing parents; the file system's
    // error, or DataStoreImplException for an unusable id, leaves no store.
    DataStoreImpl(const boost::shared_ptr<Server>& server, const std::string& databaseID,
                  const boost::signals2::connection& nodeViewedConnection, bool withoutSyncController = false);
    DataStoreImpl(const DataStoreImpl&) = delete;
    DataStoreImpl& operator=(const DataStoreImpl&) = delete;
    // Disconnects the node-viewed handler first, then releases the
    // components.
    ~DataStoreImpl() override;

    // The data-store root joined with the database id followed by "v5";
    // computes only, creates nothing. An id that is empty, longer than 200
    // bytes, or holds "/" or a control character would name a folder
    // elsewhere (or none): DataStoreImplException. Any thread.
    static boost::filesystem::path getBasePath(const std::string& databaseID);

    // Logs "Error loading data store" on "DataStore" and rethrows any
    // failure.
    void init() override;
    void shutdown() override;

    boost::filesystem::path getBasePath() const override;
    boost::shared_ptr<NodeFactory> getNodeFactory() override;

    boost::shared_ptr<NodeIndex> getNodeIndex() override;
    boost::shared_ptr<SyncLibraries> getSyncLibraries() override;
    boost::shared_ptr<RecentGroupFactory> getRecentGroupFactory() override;
    boost::shared_ptr<SavedSearches> getSavedSearches() override;
    boost::shared_ptr<WorkspaceSource> getWorkspaceSource() override;
    boost::shared_ptr<SearchesMenuSource> getSearchesMenuSource() override;
    boost::shared_ptr<SyncController> getSyncController() override;
    boost::shared_ptr<AuditLogQueue> getAuditLogQueue() override;
    boost::shared_ptr<DeviceLibraries> getDeviceLibraries() override;
    boost::shared_ptr<VersionedNodes> getVersionedNodes() override;
    boost::shared_ptr<DocumentAnnotationManager> getDocumentAnnotationManager() override;
    boost::shared_ptr<UploadQueue> getUploadQueue() override;
    boost::shared_ptr<PendingUploadLister> getPendingUploadLister() override;
    boost::shared_ptr<MainMenuFilter> getMainMenuFilter() override;
    boost::shared_ptr<BrowseSource> getBrowseSource() override;

    boost::shared_ptr<FormsSource> getFormsSource() override;
    boost::shared_ptr<PdfAttachmentSource> getPdfAttachmentSource() override;
    boost::shared_ptr<BridgeDelegateNodeSource> getBridgeDelegateNodeSource() override;
    boost::shared_ptr<NodeDataFactory> getNodeDataFactory() override;
    boost::shared_ptr<DownloadQueue> getDownloadQueue() override;

    boost::shared_ptr<EditingManager> getEditingManager() override;
    boost::shared_ptr<LinkDocumentManager> getLinkDocumentManager() override;
    boost::shared_ptr<SearchFactory> getSearchFactory() override;

    // Finishes first a rebuild that a stop cut short (see rebuildIndex);
    // false when that fails (logged).
    bool verifyIndex() override;
    // Crash-safe: a "RebuildPending" file in the base path, written before
    // the sync is abandoned and removed once the full acknowledgement is
    // queued, makes the next verifyIndex do the rebuild's steps again.
    void rebuildIndex(boost::shared_ptr<ProgressStage> stage) override;

    boost::shared_ptr<Server> getServer() override;
    boost::shared_ptr<NodeActionManager> getNodeActionManager() override;
    boost::shared_ptr<SavedUIState> getSavedUIState() override;

    // Makes the components of the empty slots and registers them; init's
    // work after it renewed the container.
    void registerNodeSources();

private:
    boost::filesystem::path rebuildPendingPath() const;
    bool hasPendingRebuild() const;
    // The rebuild's steps from abandoning the sync to the full
    // acknowledgement, then removes the pending mark; the stage may be
    // empty.
    void rebuildUnderPendingMark(SyncController& syncController, const boost::shared_ptr<ProgressStage>& stage);

    boost::weak_ptr<Server> server_;
    const boost::filesystem::path basePath_;

    Zyr::AtomicPtr<AuditLogQueue> auditLogQueue_;
    Zyr::AtomicPtr<BrowseSource> browseSource_;
    Zyr::AtomicPtr<DeviceLibraries> deviceLibraries_;
    Zyr::AtomicPtr<DocumentAnnotationManager> documentAnnotationManager_;
    Zyr::AtomicPtr<EditingManager> editingManager_;
    Zyr::AtomicPtr<LinkDocumentManager> linkDocumentManager_;
    Zyr::AtomicPtr<MainMenuFilter> mainMenuFilter_;
    Zyr::AtomicPtr<MenuSource> menuSource_;
    Zyr::AtomicPtr<NodeActionManager> nodeActionManager_;
    Zyr::AtomicPtr<NodeIndex> nodeIndex_;
    Zyr::AtomicPtr<PendingUploadLister> pendingUploadLister_;
    Zyr::AtomicPtr<PinboardSource> pinboardSource_;
    Zyr::AtomicPtr<RecentGroupFactory> recentGroupFactory_;
    Zyr::AtomicPtr<SavedSearches> savedSearches_;
    Zyr::AtomicPtr<SavedUIState> savedUIState_;
    Zyr::AtomicPtr<SearchesMenuSource> searchesMenuSource_;
    Zyr::AtomicPtr<SearchFactory> searchFactory_;
    Zyr::AtomicPtr<SearchRunner> searchRunner_;
    Zyr::AtomicPtr<SyncController> syncController_;
    Zyr::AtomicPtr<SyncLibraries> syncLibraries_;
    Zyr::AtomicPtr<UploadQueue> uploadQueue_;
    Zyr::AtomicPtr<VersionedNodes> versionedNodes_;
    Zyr::AtomicPtr<WorkspaceSource> workspaceSource_;
    Zyr::AtomicPtr<FormsSource> formsSource_;
    Zyr::AtomicPtr<PdfAttachmentSource> pdfAttachmentSource_;
    Zyr::AtomicPtr<NodeDataFactory> nodeDataFactory_;
    Zyr::AtomicPtr<DownloadQueue> downloadQueue_;
    Zyr::AtomicPtr<BridgeDelegateNodeSource> bridgeDelegateNodeSource_;

    Zyr::AtomicPtr<Zyr::ComponentContainer> container_;
    boost::signals2::scoped_connection nodeViewedConnection_;
    const bool withoutSyncController_;
};

using DataStoreImplPtr = boost::shared_ptr<DataStoreImpl>;
