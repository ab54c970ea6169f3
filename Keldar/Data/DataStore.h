#pragma once
// DataStore: the per-login local store of one server, owning that server's
// folder on the device and every per-server component (node sources,
// listers and filters, queues, the sync controller, managers), and handing
// the components out. Abstract; DataStoreImpl is the store itself.
//
// The getters of the first group raise DataStoreImpl::MemberNotInitialized
// when their component is missing (before init, after shutdown, or never
// made); those documented as lenient answer empty instead. Any thread may
// call a getter; it answers the component or, while the store shuts down,
// either the component or nothing.

#include "Ostrum/Component.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

class AuditLogQueue;
class BridgeDelegateNodeSource;
class BrowseSource;
class DeviceLibraries;
class DocumentAnnotationManager;
class DownloadQueue;
class EditingManager;
class FormsSource;
class LinkDocumentManager;
class MainMenuFilter;
class NodeActionManager;
class NodeDataFactory;
class NodeFactory;
class NodeIndex;
class PdfAttachmentSource;
class PendingUploadLister;
class ProgressStage;
class RecentGroupFactory;
class SavedSearches;
class SavedUIState;
class SearchFactory;
class SearchesMenuSource;
class Server;
class SyncController;
class SyncLibraries;
class UploadQueue;
class VersionedNodes;
class WorkspaceSource;

class DataStore : public Zyr::Component {
public:
    ~DataStore() override;

    // The store's own folder.
    virtual boost::filesystem::path getBasePath() const = 0;
    // Whatever node factory is installed now (the newest login's).
    virtual boost::shared_ptr<NodeFactory> getNodeFactory() = 0;

    // Strict getters.
    virtual boost::shared_ptr<NodeIndex> getNodeIndex() = 0;
    virtual boost::shared_ptr<SyncLibraries> getSyncLibraries() = 0;
    // The recent-items history of this server.
    virtual boost::shared_ptr<RecentGroupFactory> getRecentGroupFactory() = 0;
    virtual boost::shared_ptr<SavedSearches> getSavedSearches() = 0;
    virtual boost::shared_ptr<WorkspaceSource> getWorkspaceSource() = 0;
    virtual boost::shared_ptr<SearchesMenuSource> getSearchesMenuSource() = 0;
    virtual boost::shared_ptr<SyncController> getSyncController() = 0;
    virtual boost::shared_ptr<AuditLogQueue> getAuditLogQueue() = 0;
    virtual boost::shared_ptr<DeviceLibraries> getDeviceLibraries() = 0;
    virtual boost::shared_ptr<VersionedNodes> getVersionedNodes() = 0;
    virtual boost::shared_ptr<DocumentAnnotationManager> getDocumentAnnotationManager() = 0;
    virtual boost::shared_ptr<UploadQueue> getUploadQueue() = 0;
    virtual boost::shared_ptr<PendingUploadLister> getPendingUploadLister() = 0;
    virtual boost::shared_ptr<MainMenuFilter> getMainMenuFilter() = 0;
    virtual boost::shared_ptr<BrowseSource> getBrowseSource() = 0;

    // Lenient getters.
    virtual boost::shared_ptr<FormsSource> getFormsSource() = 0;
    virtual boost::shared_ptr<PdfAttachmentSource> getPdfAttachmentSource() = 0;
    virtual boost::shared_ptr<BridgeDelegateNodeSource> getBridgeDelegateNodeSource() = 0;
    virtual boost::shared_ptr<NodeDataFactory> getNodeDataFactory() = 0;
    virtual boost::shared_ptr<DownloadQueue> getDownloadQueue() = 0;

    // Strict getters.
    virtual boost::shared_ptr<EditingManager> getEditingManager() = 0;
    // The parsers of link documents opened into the program.
    virtual boost::shared_ptr<LinkDocumentManager> getLinkDocumentManager() = 0;
    virtual boost::shared_ptr<SearchFactory> getSearchFactory() = 0;

    // Whether the node index can be used; the sync asks before each run.
    virtual bool verifyIndex() = 0;
    // Replaces the node index by an empty one and prepares a fresh sync,
    // reporting on the stage (never empty). Runs on the caller's thread.
    virtual void rebuildIndex(boost::shared_ptr<ProgressStage> stage) = 0;

    // The server that made the store; empty once it is gone.
    virtual boost::shared_ptr<Server> getServer() = 0;
    // Lenient.
    virtual boost::shared_ptr<NodeActionManager> getNodeActionManager() = 0;
    // Strict.
    virtual boost::shared_ptr<SavedUIState> getSavedUIState() = 0;
};

using DataStorePtr = boost::shared_ptr<DataStore>;
