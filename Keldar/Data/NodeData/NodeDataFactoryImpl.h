#pragma once
// NodeDataFactoryImpl: the node data factory of one data store. It caches
// each node's handle weakly, keyed by id value (browse channel nodes in a
// map of their own, as they share id values with the channel nodes they
// show), so a handle lives exactly as long as its callers hold it. It keeps
// the data of channel and browse channel nodes in the store's "NodeData"
// and "BrowseNodeData" folders, asks the owning components where the other
// file nodes keep theirs, fills a browse file from its synchronised channel
// file when it can, and keeps "BrowseNodeData" a bounded cache.
//
// Any thread may call it. The factory lock is one recursive mutex; it is
// taken before a node's data lock, never while the thread holds one:
// getNodeData takes the data lock under the factory lock, releases the
// factory lock and keeps the data lock until it returns, so the download it
// queues from there must not call a locked factory operation back. The
// folder paths have a leaf lock of their own, so the unlocked operations
// (paths, etag, copies) may read them from any thread.

#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeData/NodeDataInfoManager.h"
#include "Keldar/Security/InputStream.h"
#include "Keldar/Security/OutputStream.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/AtomicPtr.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/system/error_code.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

class DownloadQueue;

class NodeDataFactoryImpl : public NodeDataFactory,
                            public boost::enable_shared_from_this<NodeDataFactoryImpl>,
                            public HasDataStoreRef {
public:
    // One regular file of the browse folder, as the clean-up sees it.
    struct BrowseFileInfo {
        std::int64_t lastWriteTime; // seconds
        std::uint64_t size;
        boost::filesystem::path path;
    };

    // The browse folder's limits: more than kMaxBrowseFiles files, or
    // kBrowseBytesLimit bytes or more in kMinBrowseFilesForSize files or
    // more, start a clean-up.
    static constexpr std::uint64_t kMaxBrowseFiles = 200;
    static constexpr std::uint64_t kBrowseBytesLimit = 104857601;
    static constexpr std::uint64_t kMinBrowseFilesForSize = 4;

    // Holds the store weakly; touches nothing on disk before init.
    explicit NodeDataFactoryImpl(const boost::shared_ptr<DataStore>& dataStore);
    ~NodeDataFactoryImpl() override;

    // Sets the folders below the store's base path, creating them (a
    // file-system failure is thrown), and makes a new info manager; the
    // cached handles stay. Without the store the factory stays without
    // folders.
    void init() override;

    void deleteExistingData(const NodeID& id) override;
    void existingDataIsStale(const NodeID& id) override;
    void clearCache() override;
    // Writes the source's data into the target's file through a temporary
    // file renamed onto it only when the whole copy succeeded, drops the
    // target's info record and marks a cached target handle stale. Errors
    // reach the caller; a failed copy leaves the target as it was.
    void overwriteChannelNodeDataForNode(const NodeID& target, NodeIDPtr source) override;
    NodeDataInfoPtr getNodeDataInfoIfFileAndDataExist(NodePtr node) override;
    NodeDataHandlePtr getNodeData(const Node& node) override;
    // NotAttachedToServer without folders.
    boost::filesystem::path getDownloadedFilePath(const NodeID& id) const override;
    // Blocks up to 5 s for the info record; "" when there is no file, the id
    // was on the forced-download list (which it leaves) or the record did
    // not come.
    std::string calculateEtag(NodeIDPtr id) override;
    NodeDataHandlePtr cachedNodeData(const NodeID& id) override;
    void updataNodeDataInfo(boost::filesystem::path path, NodeDataInfo info) override;

    // A new handle of the node's data, or null (logged) for a node that is
    // not a file. Locked.
    NodeDataHandlePtr createNodeData(const Node& node);
    // The server's policy, or for local files and notebooks, the folder the
    // path lies in.
    bool isNodeDataEncryptedAtPath(const Node& node, const boost::filesystem::path& path);
    // The store's download queue; null when the store is gone.
    boost::shared_ptr<DownloadQueue> getDownloadQueue() const;
    // The folder of the node type's data; NotAttachedToServer without one.
    boost::filesystem::path getDownloadedFilePathBase(const NodeID::NodeType& type) const;
    // Where the node's data file lies, whichever component owns it; throws
    // FileLocationUnknown when nothing knows, or when the node's channel
    // path would lead out of its owner's folder. Locked.
    boost::filesystem::path finalPathFor(const Node& node);

    // For a browse channel node whose channel file can be copied, posts the
    // copy and then `then` to the worker pool; otherwise runs `then` here.
    void maybeCopyChannelNodeDataThen(NodeIDPtr id, NodeDataHandlePtr handle, std::function<void()> then);
    static bool shouldCopyChannelNodeData(const boost::filesystem::path& browsePath,
                                          const boost::filesystem::path& channelPath);
    // The copy itself, without the factory lock: the channel file
    // re-encoded for the browse file's name, with the channel file's info
    // record; dropped when the browse file appeared meanwhile.
    void copyChannelNodeData(NodeIDPtr id, NodeDataHandlePtr handle);
    // Removes the oldest browse files while the folder is over its limits.
    // Locked.
    void cleanBrowseNodes();
    // Newest first.
    static bool filesByLastModified(const BrowseFileInfo& a, const BrowseFileInfo& b);

protected:
    // The file-system steps a test replaces to make them fail or race.
    virtual bool removeFile(const boost::filesystem::path& path, boost::system::error_code& error);
    virtual void copyData(const InputStreamPtr& input, const OutputStreamPtr& output);

private:
    using HandleMap = std::map<NodeID::value_t, boost::weak_ptr<NodeDataHandle>>;

    static constexpr const char* kImplChannel = "NodeDataFactoryImpl";
    static constexpr const char* kFactoryChannel = "NodeDataFactory";

    HandleMap& handlesFor(const NodeID& id);
    // The data-file path of an annotation backup (empty, logged, without a
    // server or an open store).
    boost::filesystem::path annotationBackupPath(const Node& node);
    std::function<void()> downloadContinuation(const Node& node);
    // The info manager; NotAttachedToServer before init.
    NodeDataInfoManagerPtr infoManager() const;

    Zyr::AtomicPtr<NodeDataInfoManager> infoManager_;
    HandleMap nodeHandles_;
    HandleMap browseHandles_;
    mutable std::mutex foldersMutex_;
    boost::filesystem::path nodeDataFolder_;
    boost::filesystem::path browseNodeDataFolder_;
    std::recursive_mutex mutex_;
};
