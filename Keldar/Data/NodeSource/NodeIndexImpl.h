#pragma once
// NodeIndexImpl: the node index over the encrypted Lucene++ index in the
// data store's folder "NodeIndex". Node source and child lister of channel
// nodes; reads form instances asked for directly. Every index access goes
// through the writer manager (IndexWriterManager) and its lock; reads use
// the writer's near-real-time reader, so they see every write at once,
// committed or not.
//
// In front of the index: a node cache of about 1000 nodes (one random
// eviction per insert beyond that), per-folder child-list stamps renewed
// when a child is written or dropped and otherwise at most every 5 seconds,
// and the lowest document version, found once per open.
//
// An index that cannot be opened (segment files missing, or Lucene++
// refusing it) leaves no writer manager: reads find nothing, writes are
// dropped and isConsistent() is false, so the sync rebuilds the index. The
// manager is replaced by init and rebuild while other threads read; each
// operation works on its own copy of the reference.
//
// Any thread may call any operation; there is no lock of its own besides
// the one of the announcements waiting. Node notifications are posted to
// the main worker queue (the writes of a burst share one task), the
// deletion event to the worker pool. Lucene++ stays out of this header.

#include "Keldar/Data/NodeSource/IndexWriterManager.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/AtomicPtr.h"
#include "Ostrum/ConcurrentHashMap.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/function.hpp>
#include <boost/make_shared.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Lucene {
class Collector;
class Document;
class Query;
class Searcher;
} // namespace Lucene

class DataStore;

class NodeIndexImpl : public NodeIndex, public boost::enable_shared_from_this<NodeIndexImpl>, public HasDataStoreRef {
public:
    enum OpenFailureReason : int32_t {
        OpenedWithWriter = 0,
        MissingSegmentFiles = 1,
        // Lucene++ refused the index (damaged, or written under another key).
        WriterOpenFailed = 2,
    };
    using Clock = std::function<Time::SteadyTimePoint()>;
    using DocumentFunction = boost::function<void(const boost::shared_ptr<Lucene::Document>&)>;

    // Nodes cached beyond this count evict one entry per insert.
    static constexpr std::size_t kNodeCacheSize = 1000;

    // Registers as node source and child lister of channel nodes; nothing is
    // opened before init. The clock gives the child-list stamps.
    explicit NodeIndexImpl(const boost::shared_ptr<DataStore>& dataStore, Clock clock = &Time::currentSteadyTime);
    ~NodeIndexImpl() override;

    NodePtr getNode(const NodeID& id) override;
    void commit() override;
    NodePtr getNodeFromIndex(const NodeID& id) override;
    NodeIDListPtr getChannelSiblingsForNode(NodePtr node) override;
    NodeIDListPtr listChildrenFor(const NodeID& parentID) override;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override;
    NodeIDListPtr listResultsFor(const Search& search) override;
    void writeNode(NodePtr node) override;
    void writeNode(NodePtr node, NoMetadataMerge, bool commitNow) override;
    void writeNodeCommittedByCaller(NodePtr node) override;
    void clearCache() override;
    void remove(const NodeID& nodeID) override;
    bool isConsistent() override;
    void rebuild() override;
    std::string getIndexPath() override;
    int32_t getMinimumVersionNumber() override;
    // Also removes the folders earlier rebuilds set aside, once the commit
    // succeeded.
    void syncFinished() override;
    // Opens the index. A file-system error, or an unloaded key list, reaches
    // the caller; an index Lucene++ refuses does not (reason 2).
    void init() override;
    // Never throws.
    void shutdown() override;

    OpenFailureReason getOpenFailureReason() const { return openFailureReason_.load(); }

    // The node cache.
    NodePtr getNodeFromCacheIfExists(int64_t idValue);
    void addNodeToCache(const NodePtr& node);
    // When a node was cached, its parent's child list expires.
    void removeNodeFromCache(const NodeID& id);

    // Replaces the node's document, committing as the mode says.
    void updateNode(const NodePtr& node, IndexWriterManager::CommitMode mode);
    // updateNode, then the node cached and its properties-updated notice.
    void writeAndTell(const NodePtr& node, IndexWriterManager::CommitMode mode);
    // Calls the function with each document the query matches; nothing
    // without a writer manager.
    void forEachResult(const boost::shared_ptr<Lucene::Query>& query, const DocumentFunction& function);
    // The label only names the search for readers of the code.
    static void searchIndex(const std::string& label, const boost::shared_ptr<Lucene::Searcher>& searcher,
                            const boost::shared_ptr<Lucene::Query>& query,
                            const boost::shared_ptr<Lucene::Collector>& collector);

private:
    // Every hit in node order, sorted here; null when there are more hits
    // than the search keeps, or nothing could be searched.
    NodeIDListPtr listInNodeOrder(const Search& search);
    void open();
    bool segmentFilesPresent() const;
    void maybeExpireParent(const NodePtr& node);
    void removeSetAsideFolders();
    // Announces the written node on the main worker queue.
    void announceWritten(const NodePtr& node);

    // Written nodes not announced yet: the first one gathered posts the one
    // task that announces, in order, all gathered by the time it runs.
    struct PendingAnnouncements {
        std::mutex mutex;
        std::vector<NodePtr> nodes;
    };

    const boost::filesystem::path indexPath_;
    const Clock clock_;
    Zyr::AtomicPtr<IndexWriterManager> writerManager_;
    std::atomic<OpenFailureReason> openFailureReason_{OpenedWithWriter};
    Zyr::ConcurrentHashMap<int64_t, NodePtr> nodeCache_;
    Zyr::ConcurrentHashMap<int64_t, Time::SteadyTimePoint> childListExpiry_;
    std::atomic<bool> minimumVersionKnown_{false};
    std::atomic<int32_t> minimumVersion_{2};
    const boost::shared_ptr<PendingAnnouncements> announcements_ = boost::make_shared<PendingAnnouncements>();
};
