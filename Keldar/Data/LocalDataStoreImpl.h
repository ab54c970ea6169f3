#pragma once
// LocalDataStoreImpl: the local data store. The node records of every local
// node are read once, when the store is made, into one process-wide table
// keyed by the id value alone (a LocalFile and a NotebookFile node of the
// same value share an entry); lookups and root listings are served from it
// and every save writes the record (a plain archive in "Imported"/"Nodes",
// replaced through a temporary file) before updating the table. Nodes are
// never removed.
//
// A data file is written once, to a temporary file renamed to its UUID name
// in the current local data folder, plain in the plain folder and with the
// binary-data key in the encrypted folder; the copy hashes the plain bytes
// in the same pass and queues the file's info record.
//
// Any thread may call any operation: one mutex guards the table for each
// lookup, insertion and walk; returned nodes are the shared table entries.

#include "Keldar/Data/LocalDataStore.h"
#include "Keldar/Data/NodeData/NodeDataInfoManager.h"

#include <boost/enable_shared_from_this.hpp>

class LocalDataStoreImpl : public LocalDataStore, public boost::enable_shared_from_this<LocalDataStoreImpl> {
public:
    // Loads the node records; a record folder that cannot be made or listed
    // throws. Records that cannot be read are logged and skipped.
    LocalDataStoreImpl();
    // Leaves the installed factory, which holds the store by plain pointer,
    // also when the store was dropped without shutdown (replaced in the
    // application, or registered by a data store that outlives it).
    ~LocalDataStoreImpl() override;

    // Registers the store with the shared node factory.
    void init() override;
    // Unregisters it, then marks it shut down.
    void shutdown() override;

    NodePtr getNode(const NodeID& id) override;
    // The root's children as LocalFile ids in ascending value; null for any
    // other id.
    NodeIDListPtr listChildrenFor(const NodeID& id) override;
    // Now: the root's list is made anew at every request.
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override;

    using LocalDataStore::copyFileIntoLocalStore;
    using LocalDataStore::makeLocalNodeFrom;
    using LocalDataStore::moveFileIntoLocalStore;
    // Removes the source only once the node's record is on disk; when the
    // record could not be saved (logged) it keeps the source, removes the
    // new data file and returns null. saveLocalNode itself never throws, for
    // the callers that go on with the node in memory.
    NodePtr moveFileIntoLocalStore(const boost::filesystem::path& path, const std::string& contentType) override;
    NodePtr copyFileIntoLocalStore(const boost::filesystem::path& path, const std::string& contentType) override;
    NodePtr createNewNotebook(const std::string& name, const NodePtr& parent) override;
    NodePtr makeLocalNodeFrom(const NodePtr& node) override;
    NodePtr makeLocalNodeFrom(const NodePtr& node, const NodeID& newId, InputStreamPtr stream,
                              LocalStorage::ClosesInputStream marker) override;
    boost::filesystem::path pathToNodeData(const NodePtr& node) override;
    bool isLocalDataPathEncrypted(const boost::filesystem::path& path) override;
    void saveLocalNode(const NodePtr& node) override;
    void setAncestorForNode(const NodePtr& node, const NodePtr& ancestor) override;

    // "Imported"/"Nodes" below the documents folder, made on the way.
    static boost::filesystem::path getNodeRecordFolder();
    // The root "Local Documents": LocalFileRoot, value 0.
    static const NodeID& localFileRootID();
    // Empties the process-wide table, as in a new process, so that the next
    // store object made reads every record from disk. For tests.
    static void forgetLoadedNodes();

private:
    // Whether the table holds this very node, which saveLocalNode enters
    // only after its record was written.
    static bool isSavedNode(const NodePtr& node);
    void scanNodes();
    // Copies the plain stream into a new data file and returns its path.
    boost::filesystem::path copyStreamToLocalStore(InputStreamPtr stream, LocalStorage::ClosesInputStream marker);
    NodePtr makeNodeForLocalFile(const boost::filesystem::path& sourcePath, const boost::filesystem::path& dataPath);
    NodePtr makeNodeForFile(const boost::filesystem::path& sourcePath, const boost::filesystem::path& dataPath,
                            const NodeIDPtr& id);
    // Empty when the template cannot be opened; the name is not used.
    boost::filesystem::path copyNotebookTemplateIntoLocalStore(const boost::filesystem::path& templatePath,
                                                               const std::string& name);
    NodePtr makeNodeForNotebookFile(const boost::filesystem::path& sourcePath, const boost::filesystem::path& dataPath);

    const NodeDataInfoManagerPtr infoManager_;
};
