#pragma once
// SyncIndexImpl: what the online run (SyncIndexFresh) and the offline
// replay (SyncIndexStale) share. A run works in a folder of its own: change
// list pages ("SyncList-page_XXXX.txt"), node files in "add" and "update",
// and the marker "waiting_for_lists" while lists are still being fetched.
// Every step deletes its own file once it has been applied, so what is left
// in the folder after a crash has not been applied and is replayed.
//
// A run counts its pending operations. Every follow-up (next page, node
// request, node update, delete step) is counted before the operation that
// caused it finishes, so the run ends exactly when its last operation
// finishes; that caller runs syncFinished, which hands the acknowledgements
// over and reports to the controller. Each operation is closed on every
// path, exceptions included (OperationScope); an exception that ends an
// operation marks the run failed.
//
// Nodes are applied in batches: each received node waits (counted as an
// operation) while the batch before it is applied, and then the nodes
// waiting (at most NodesPerBatch) go to the index-update queue as one task:
// the nodes an online run received in memory are first written into one
// batch file in "batches", then every node is written into the index, one
// download record is written for the files the batch brings, the index is
// committed once, and only then are the nodes acknowledged and their files
// deleted. A replay applies the batch files left behind as well as the node
// files of one node each in "add" and "update" (what runs before batches
// left, and what a caller hands over as files).
//
// A delete is acknowledged only after it has been applied (in its delete
// step, counted as an operation), so a crash in between makes the server
// send it again instead of leaving the node on the device for good.
//
// Thread safety: the count and the flags are atomic; work arrives from the
// controller's thread, the main worker queue, request completions and the
// index-update queue. Queued work holds the run's handle.

#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/SyncIndex.h"
#include "Keldar/JSON/JsonValue.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/FileSystem.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <atomic>
#include <mutex>
#include <vector>
#include <cstdint>
#include <functional>
#include <string>

class DataStore;
class ItemProgressStage;
class ProgressTracker;
class Server;
class Stopwatch;
class SyncAck;
class SyncController;

class SyncIndexImpl : public SyncIndex, public HasDataStoreRef {
public:
    using ChannelNodeID = NodeIDConcreteType<NodeIDTypes::ChannelNode_type>;
    using Work = std::function<void(const boost::shared_ptr<Server>&, const boost::shared_ptr<DataStore>&)>;

    static const std::string ENTITY_CHANGE_ADD;
    static const std::string ENTITY_CHANGE_UPDATE;
    static const std::string ENTITY_CHANGE_DELETE;
    static const std::string SYNCLIST_PREFIX;
    static const std::string WAITING_FOR_LISTS;
    static const std::string BATCHES_FOLDER;

    // The controller must be given; its acknowledgement file for this run
    // is made here.
    SyncIndexImpl(const Zyr::filesystem::path& syncDirectory, const boost::shared_ptr<SyncController>& controller,
                  const boost::shared_ptr<DataStore>& dataStore);
    ~SyncIndexImpl() override;

    void startSync() override;
    void cancel() override;
    void waitUntilDone() override;

    // The subclass's own work, on the main worker queue; it ends with
    // operationFinished for the operation startSync opened.
    virtual void start() = 0;
    virtual void syncList_add(const ChannelNodeID& id) = 0;
    virtual void syncList_update(const ChannelNodeID& id) = 0;
    // Removes the node from the history, the index and the download queue.
    virtual void syncList_delete(const ChannelNodeID& id, const std::int64_t& syncTime);
    virtual boost::shared_ptr<SyncIndexImpl> getHandle() = 0;

    // Opens an operation with that many progress items and runs the work at
    // once; refused (nothing runs, nothing counted) when cancelled or
    // without store or server. The work owes one operationFinished; when it
    // throws, the operation is finished here and the run marked failed.
    void startOperation(int items, const Work& work);
    void operationFinished();
    // One progress item done, then operationFinished.
    void nodeUpdateFinished();
    // A node file whose node the index now holds. Its acknowledgement is
    // recorded and the file deleted only after an index commit covers the
    // write: a run killed before that replays the file rather than lose
    // the node.
    void nodeApplied(const Zyr::filesystem::path& nodeFile, const boost::shared_ptr<SyncAck>& ack,
                     std::int64_t channelNodeId, const std::string& changeType, std::int64_t syncTime);
    bool isCancelled() const { return cancelled_.load(); }
    bool hasFailed() const { return failed_.load(); }
    void setFailed() { failed_.store(true); }
    boost::shared_ptr<SyncController> getSyncController() const { return controller_.lock(); }
    const Zyr::filesystem::path& getSyncDirectory() const { return syncDirectory_; }
    const boost::shared_ptr<ItemProgressStage>& getItemStage() const { return itemStage_; }
    int pendingOperations() const { return pendingOperations_.load(); }

    // Applies one page and deletes it; the page document, or empty when it
    // could not be read (then it is deleted and the run marked failed).
    JsonWrapperPtr processSyncList(const Zyr::filesystem::path& page);
    void processChanges(JsonArray& changes, std::int64_t syncTime);
    void addNode(const Zyr::filesystem::path& nodeFile);
    void updateNode(const Zyr::filesystem::path& nodeFile);
    // Counts the node file as an operation and adds it to the batch.
    void doNodeUpdate(const Zyr::filesystem::path& nodeFile, const std::string& changeType);
    // The same for a node received in memory (the body of its node file).
    void addNodeBody(const std::string& changeType, std::string body);
    // Queues the nodes of a batch file (as a replay finds them); an
    // unreadable file is deleted and the run marked failed.
    void addBatchFile(const Zyr::filesystem::path& batchFile);
    // Node files at most in one batch.
    static constexpr std::size_t NodesPerBatch = 256;
    void doneGettingLists();

    // Closes one operation when it goes out of scope, on every path; an
    // exception passing through marks the run failed.
    class OperationScope {
    public:
        explicit OperationScope(SyncIndexImpl& index);
        OperationScope(const OperationScope&) = delete;
        OperationScope& operator=(const OperationScope&) = delete;
        ~OperationScope();

    private:
        SyncIndexImpl& index_;
        const int exceptions_;
    };

protected:
    bool deleteSyncDirectory(const Zyr::filesystem::path& path);
    void deleteSyncDirectories();
    void deleteSyncDirectoriesAndFiles();
    void updatePendingUploadLister();
    void syncFinished();

private:
    struct AppliedNode {
        Zyr::filesystem::path nodeFile;
        boost::shared_ptr<SyncAck> ack;
        std::int64_t channelNodeId;
        std::string changeType;
        std::int64_t syncTime;
    };

    // A batch file on disk and how many of its nodes are not yet committed;
    // it goes with the last.
    struct BatchFile {
        BatchFile(Zyr::filesystem::path file, int nodes) : path(std::move(file)), open(nodes) {}
        const Zyr::filesystem::path path;
        std::atomic<int> open;
    };
    struct PendingNode {
        // The node's own file, or empty for a node held in memory.
        Zyr::filesystem::path nodeFile;
        std::string changeType;
        boost::shared_ptr<const std::string> body;
        // The batch file holding the node, once one does.
        boost::shared_ptr<BatchFile> batchFile;
    };

    void deleteStep(const ChannelNodeID& id, std::int64_t syncTime);
    // Hands the waiting files to the index-update queue unless a batch is
    // being applied. Safe on any thread.
    void flushBatchIfDue();
    void applyBatch(std::vector<PendingNode> batch);
    // Writes the nodes held only in memory into one batch file.
    void writeBatchFile(std::vector<PendingNode>& batch);
    void queuePending(PendingNode node);
    // Commits the index, then acknowledges and deletes the applied files;
    // false when the commit failed (the files stay).
    bool commitAppliedNodes();

    boost::shared_ptr<ProgressTracker> progressTracker_;
    boost::shared_ptr<ItemProgressStage> itemStage_;
    const Zyr::filesystem::path syncDirectory_;
    boost::shared_ptr<SyncAck> ack_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> failed_{false};
    boost::shared_ptr<Stopwatch> stopwatch_;
    std::atomic<std::int32_t> pendingOperations_{0};
    std::mutex batchMutex_;
    std::vector<PendingNode> batch_;
    bool batchApplying_ = false;
    std::atomic<std::uint64_t> batchFiles_{0};
    std::mutex appliedMutex_;
    std::vector<AppliedNode> applied_;
    // One commit-and-release at a time, so acknowledgements keep the order
    // of their commits.
    std::mutex commitMutex_;
    const boost::weak_ptr<SyncController> controller_;
};

using SyncIndexImplPtr = boost::shared_ptr<SyncIndexImpl>;
