#pragma once
// DownloadQueueImpl: the data store's persistent download queue. Up to four
// requests run at once (as many as the server's request queue runs), started
// the highest priority first and, within a priority, the oldest; each node
// has one record file in the store's "DownloadQueue" folder, so the queue
// survives restarts. Every rule below holds for each running download on its
// own: each has its own record and its own staged file.
//
// Crash safety: a node's record is written (safe replace, KeyType::NodeState)
// before its item exists in memory, and deleted only once its data file and
// the file's info record are in place. A batch (queueDownloadsFor) has one
// record for all its new items, "Batch-<first sequence>", deleted once the
// last of them is done or dequeued (a dequeue writes the batch again
// without the item); an item that changes later gets a record of its own,
// which overrides its batch entry when the folder is read. A restart after
// a crash therefore queues again the batch's items done since its record
// was written; their downloads ask conditionally (the data in place names
// its hash) and change nothing. A download is written straight into
// "DownloadQueue/Incoming/<file name>" (a cut-off one is deleted, one left
// by a killed process is written over); its SHA-1 is checked against the
// server's "ETag", the record is rewritten in the verified state with that
// hash, and only then is the staged file renamed over the node's data file.
// A restart finishes a verified record (renaming the staged file if it is
// still there) instead of fetching it again; only a download that was in
// flight when the process died is requested again. No failure deletes a data
// file: a cut-off, corrupt, refused or unanswered download leaves the
// previous copy and its info untouched.
//
// Any thread may call the public operations (one mutex guards the items,
// the forced set, the failures and the running downloads); ticks and the request
// outcomes run on the main worker queue, which keeps them in order. No
// other component is called while the mutex is held, except the item
// stage's counters.

#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Server/ServerRef.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Request;
class NodeDataFactory;

class DownloadQueueImpl : public DownloadQueue,
                          public HasDataStoreRef,
                          public boost::enable_shared_from_this<DownloadQueueImpl> {
public:
    // Failed attempts after which a node is given up until failures are
    // forgotten. Only attempts the server answered count (a refusal, a cut
    // or corrupt body): one that reached no server (refused connection,
    // time-out, offline) says nothing of the document and leaves it waiting.
    static constexpr int MaxAttempts = 3;
    // Downloads running at once.
    static constexpr std::size_t MaxInFlight = 4;

    explicit DownloadQueueImpl(const boost::shared_ptr<DataStore>& dataStore);

    // Loads the records of the queue folder: a corrupt record is logged and
    // deleted, forced downloads are remembered, verified downloads are
    // completed. Starts no download.
    void init() override;

    bool isQueued(const NodeIDPtr& id) const override;
    NodeIDPtr getCurrentlyRequestedNodeID() const override;
    boost::shared_ptr<ItemProgressStage> getCurrentRequestProgress() const override;
    boost::shared_ptr<ItemProgressStage> getRequestProgressFor(const NodeIDPtr& id) const override;
    bool isNodeDataFailedToDownload(const NodeIDPtr& id) const override;
    void resetDownloadQueue() override;
    void scheduleTick() override;
    void queueDownloadFor(const NodeIDPtr& id, RequestPriority priority, const boost::shared_ptr<const Node>& node,
                          bool force) override;
    bool queueDownloadsFor(const std::vector<QueuedDownload>& batch, RequestPriority priority) override;
    bool findInForcedDownloadListAndRemove(const NodeIDPtr& id) override;
    void dequeueDownloadFor(const boost::shared_ptr<const NodeID>& id) override;
    void forgetFailures() override;
    void restartDownloads() override;
    boost::shared_ptr<ItemProgressStage> getProgress() const override;
    DownloadQueueItemPtr getCurrentlyRequestedItem() const override;
    std::size_t getFailureCount() const override;

    // The queue folder of the store ("DownloadQueue" in its base path).
    static boost::filesystem::path folderFor(const boost::filesystem::path& storeBase);

private:
    // Items are keyed by the identity's type (its one descriptor) and value.
    using Key = std::pair<const NodeID::NodeType*, std::int64_t>;
    struct Entry {
        Entry() : item(NodeIDPtr(), RequestPriority::Lowest, 0, false, std::string()) {}
        Entry(DownloadQueueItem item, std::string verifiedHash)
            : item(std::move(item)), verifiedHash(std::move(verifiedHash))
        {
        }

        DownloadQueueItem item;
        // Set once the download was verified: the data's SHA-1.
        std::string verifiedHash;
        // The batch record listing the item (its first sequence), 0 for none.
        std::uint64_t batch = 0;
        // Whether the item has a record of its own.
        bool ownRecord = true;
    };
    struct Failure {
        int attempts = 0;
        bool givenUp = false;
    };
    // A download whose request runs (or is being made: no request yet).
    struct Running {
        Entry entry;
        boost::shared_ptr<Request> request;
        boost::shared_ptr<ItemProgressStage> stage;
        // Orders the running downloads by their start.
        std::uint64_t started = 0;
    };
    enum class Outcome { Arrived, NotModified, Failed };
    // The place of a waiting item in start order: the highest priority
    // first, then the lowest sequence.
    struct Order {
        int priority = 0;
        std::uint64_t sequence = 0;
        Key key;
        bool operator<(const Order& other) const
        {
            if (priority != other.priority) {
                return priority > other.priority;
            }
            if (sequence != other.sequence) {
                return sequence < other.sequence;
            }
            return key < other.key;
        }
    };

    static Key keyOf(const NodeID& id);
    static Key keyOf(const DownloadQueueItem& item);
    // Deletes the file; a missing one is no error, any other is logged.
    static bool removeQuietly(const boost::filesystem::path& path);
    // Renames the file, making the target's folder when it is missing.
    static void moveIntoPlace(const boost::filesystem::path& from, const boost::filesystem::path& to);
    boost::filesystem::path recordPath(const NodeID& id) const;
    boost::filesystem::path stagingPath(const NodeID& id) const;
    // Writes the item's own record (the lock held), marking it so.
    void writeRecord(Entry& entry) const;
    void deleteRecord(const NodeID& id) const;
    boost::filesystem::path batchRecordPath(std::uint64_t batch) const;
    // One record for the entries (items of one batch, the lock held).
    void writeBatchRecord(std::uint64_t batch, const std::vector<const Entry*>& entries) const;
    // Takes the item out of its batch (the lock held): the batch's record is
    // written again without it, or deleted with the last item, now when
    // `now`, else once the sequential queue's earlier work has run.
    void leaveBatch(const Key& key, const Entry& entry, bool now);
    // Reads the folder into memory (the lock held); returns the entries in
    // the verified state.
    std::vector<Entry> loadFolder();

    // The start order and the verified set follow items_ (the lock held):
    // an entry is taken out of them before it changes or goes, and put back
    // after, so a tick looks only at what it can start or finish.
    void indexEntry(const Key& key, const Entry& entry);
    void unindexEntry(const Key& key, const Entry& entry);
    void rebuildIndex();

    void tick();
    // Makes and enqueues the request of the chosen download (marked running
    // already); false when it could not be made.
    bool startDownload(const Entry& chosen, const boost::shared_ptr<Server>& server,
                       const boost::shared_ptr<NodeDataFactory>& factory);
    // The download that started first (the lock held); null when none runs.
    const Running* firstRunning() const;
    // Puts the verified data in place and ends the item; false when the data
    // could not be put in place (the record stays for the next attempt).
    // The stage, when given, is the item's request's.
    bool completeVerified(const Entry& entry, const boost::shared_ptr<NodeDataFactory>& factory,
                          const boost::shared_ptr<ItemProgressStage>& stage = {});
    void requestSucceeded(const boost::shared_ptr<Request>& request);
    void requestNotModified(const boost::shared_ptr<Request>& request);
    void requestFailed(const boost::shared_ptr<Request>& request);
    // Whether the request is a running one; takes it off the running ones
    // when it is, its stage no longer counted in the whole download's.
    bool takeRunning(const boost::shared_ptr<Request>& request, Entry& entry,
                     boost::shared_ptr<ItemProgressStage>& stage);
    // The item is done: memory now, its record once the info write queued
    // before has run. The stage, when given, is the item's request's.
    void finishItem(const Entry& entry, const boost::shared_ptr<ItemProgressStage>& stage = {});
    // A failed attempt: counted, the item moved behind its priority peers.
    void countFailure(const Entry& entry);
    // Moves the item behind its peers (the lock held); counts the attempt
    // when told.
    void requeueLocked(const Key& key, bool counted);
    // Posts a tick that goes on with the downloads as they stand: unlike
    // scheduleTick it does not end a pause for a server that did not answer.
    void postTick();
    void reportStopped(const NodeIDPtr& id, Outcome outcome) const;
    // Tells the controller the queue ran dry or failed (the lock held). The
    // notice is dropped when the downloads were restarted or the queue reset
    // before it is delivered: it speaks of a pass that is over, and the tick
    // scheduled with the new pass reports on that one.
    void notifyController(bool failed);

    mutable std::mutex mutex_;
    boost::filesystem::path folder_;
    std::map<Key, Entry> items_;
    std::set<Key> forced_;
    std::map<Key, Failure> failures_;
    std::map<Key, Running> running_;
    // How many items each batch record still lists, by the batch's number.
    std::map<std::uint64_t, std::size_t> batches_;
    // Unverified items not given up, in start order (running ones included:
    // at most MaxInFlight of them are passed over).
    std::set<Order> waiting_;
    // Items whose download was verified but not yet put in place.
    std::set<Key> verified_;
    // A download found no server: none starts until the running ones ended
    // (Draining), then the controller hears of the failure and the queue
    // waits (Paused) until it is asked to go on: scheduleTick (as when the
    // session comes online), a queued node, a restart or a reset. Retrying
    // by itself would only hammer a server that is not there.
    enum class ServerWait { None, Draining, Paused };
    ServerWait serverWait_ = ServerWait::None;
    boost::shared_ptr<ItemProgressStage> progress_;
    std::uint64_t nextSequence_ = 1;
    std::uint64_t nextStart_ = 1;
    // Counts the restarts and resets of the downloads; a controller notice
    // carries the count of its time.
    std::uint64_t pass_ = 0;
};
