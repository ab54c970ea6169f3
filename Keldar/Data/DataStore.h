#pragma once
// DataStore: the per-login local store of one server, owning that server's
// node sources and other components and handing them out. Abstract;
// DataStoreImpl is the store itself. This is the part of its interface the
// node identities reach so far. Any thread may call it.

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

class BrowseSource;
class LinkDocumentManager;
class DocumentAnnotationManager;
class DownloadQueue;
class EditingManager;
class NodeDataFactory;
class PdfAttachmentSource;
class SyncController;
class WorkspaceSource;
class NodeIndex;
class RecentGroupFactory;
class SyncLibraries;

class DataStore {
public:
    virtual ~DataStore();

    virtual boost::shared_ptr<BrowseSource> getBrowseSource() = 0;
    // The recent-items history of this server.
    virtual boost::shared_ptr<RecentGroupFactory> getRecentGroupFactory() = 0;
    virtual boost::shared_ptr<NodeIndex> getNodeIndex() = 0;
    virtual boost::shared_ptr<SyncLibraries> getSyncLibraries() = 0;
    virtual boost::shared_ptr<NodeDataFactory> getNodeDataFactory() = 0;

    // The components the node's status questions and document operations
    // reach; each may be empty.
    virtual boost::shared_ptr<DownloadQueue> getDownloadQueue() = 0;
    virtual boost::shared_ptr<SyncController> getSyncController() = 0;
    virtual boost::shared_ptr<WorkspaceSource> getWorkspaceSource() = 0;
    virtual boost::shared_ptr<PdfAttachmentSource> getPdfAttachmentSource() = 0;
    virtual boost::shared_ptr<EditingManager> getEditingManager() = 0;
    virtual boost::shared_ptr<DocumentAnnotationManager> getDocumentAnnotationManager() = 0;
    // The parsers of link documents opened into the program.
    virtual boost::shared_ptr<LinkDocumentManager> getLinkDocumentManager() = 0;
    // The store's own folder.
    virtual boost::filesystem::path getBasePath() const = 0;
    // True once the store was shut down (logout, wipe).
    virtual bool isShutdown() const = 0;
};
