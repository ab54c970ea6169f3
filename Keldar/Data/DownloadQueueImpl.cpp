// The download queue's operations for its callers: queueing, dequeueing,
// the answers, reset and restart, and the controller's notices.

#include "Keldar/Data/DownloadQueueImpl.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/SyncController.h"
#include "Keldar/Interface/ItemProgressStage.h"
#include "Keldar/Server/Request.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>

namespace fs = boost::filesystem;

namespace {

// Keeps the set of wanted downloads in memory and on disk, and answers questions about it, under
// one mutex. A change is written to its record first, then applied to the item map, then mirrored
// in the index of waiting and verified items. Queueing and restarting end by posting a tick to the
// main worker queue, and it is the tick that starts downloads. Nothing can be queued until init
// has set the folder, so an empty folder path marks a queue not loaded yet. Ticks and controller
// notices hold the queue weakly and find it gone if it was destroyed first.
const char* const kDownloadQueueChannel = "DownloadQueue";
const char* const kDownloadStageName = "Downloading documents";

// The sync's transfer stages share stage type 1.
constexpr ProgressStage::StageType kDownloadStageType = static_cast<ProgressStage::StageType>(1);

} // namespace

// The queue must be owned by a shared_ptr, as made here: postTick and notifyController call
// shared_from_this, which fails on an object no shared_ptr owns.
DownloadQueuePtr DownloadQueue::make(const boost::shared_ptr<DataStore>& dataStore)
{
    return boost::make_shared<DownloadQueueImpl>(dataStore);
}

DownloadQueueImpl::DownloadQueueImpl(const boost::shared_ptr<DataStore>& dataStore)
    : HasDataStoreRef(dataStore),
      progress_(boost::make_shared<ItemProgressStage>(kDownloadStageName, kDownloadStageType))
{
}

void DownloadQueueImpl::init()
{
    // Without a store the folder stays empty, and later queueing calls are refused with a warning.
    DownloadQueue::init();
    const boost::shared_ptr<DataStore> store = getDataStore();
    if (!store) {
        return;
    }
    std::vector<Entry> verified;
    {
        // The lock covers only the loading. Completing a verified download uses the node data
        // factory, another component, so it runs on the returned copies after the lock is
        // released.
        std::lock_guard<std::mutex> lock(mutex_);
        folder_ = folderFor(store->getBasePath());
        verified = loadFolder();
    }
    // A factory not ready yet leaves these to the first tick.
    const boost::shared_ptr<NodeDataFactory> factory = store->getNodeDataFactory();
    for (const Entry& entry : verified) {
        // Caught per entry, so one download that cannot be completed does not keep the others from
        // being tried.
        try {
            if (factory) {
                completeVerified(entry, factory);
            }
        } catch (...) {
            ZYR_LOG_EXCEPTION(kDownloadQueueChannel, "Could not complete a verified download yet");
        }
    }
}

// Puts an entry in at most one of the two sets: a verified one needs no request and goes to
// verified_, a given-up one goes to neither, and any other waits. An item with one failed attempt
// that is not given up therefore still waits. Calls expect the entry's earlier place to have been
// removed by unindexEntry.
void DownloadQueueImpl::indexEntry(const Key& key, const Entry& entry)
{
    if (!entry.verifiedHash.empty()) {
        verified_.insert(key);
        return;
    }
    const auto failure = failures_.find(key);
    if (failure == failures_.end() || !failure->second.givenUp) {
        waiting_.insert(Order{static_cast<int>(entry.item.getPriority()), entry.item.getSequence(), key});
    }
}

// Needs the entry as it was when indexed, because priority and sequence are part of the Order key.
// Given an entry whose priority was already raised, the erase would find nothing and the old place
// would stay in waiting_. Erasing from both sets is harmless, since a missing key is ignored.
void DownloadQueueImpl::unindexEntry(const Key& key, const Entry& entry)
{
    verified_.erase(key);
    waiting_.erase(Order{static_cast<int>(entry.item.getPriority()), entry.item.getSequence(), key});
}

// Needed when failures_ is cleared as a whole: given-up items are in neither set, so only a pass
// over items_ brings them back.
void DownloadQueueImpl::rebuildIndex()
{
    waiting_.clear();
    verified_.clear();
    for (const auto& [key, entry] : items_) {
        indexEntry(key, entry);
    }
}

bool DownloadQueueImpl::isQueued(const NodeIDPtr& id) const
{
    if (!id) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.count(keyOf(*id)) > 0;
}

const DownloadQueueImpl::Running* DownloadQueueImpl::firstRunning() const
{
    const Running* first = nullptr;
    for (const auto& [key, running] : running_) {
        // An entry without a request is still being made and is passed over, so callers may get
        // null although running_ is not empty.
        if (running.request && (!first || running.started < first->started)) {
            first = &running;
        }
    }
    return first;
}

NodeIDPtr DownloadQueueImpl::getCurrentlyRequestedNodeID() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Running* first = firstRunning();
    return first ? first->entry.item.getNodeID() : NodeIDPtr();
}

boost::shared_ptr<ItemProgressStage> DownloadQueueImpl::getCurrentRequestProgress() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Running* first = firstRunning();
    return first ? first->stage : boost::shared_ptr<ItemProgressStage>();
}

// Looks the node up among all running downloads, where the base class compares it only with the
// one that started first. The second to fourth parallel downloads thus report their progress too.
boost::shared_ptr<ItemProgressStage> DownloadQueueImpl::getRequestProgressFor(const NodeIDPtr& id) const
{
    if (!id) {
        return {};
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = running_.find(keyOf(*id));
    return found != running_.end() && found->second.request ? found->second.stage
                                                             : boost::shared_ptr<ItemProgressStage>();
}

bool DownloadQueueImpl::isNodeDataFailedToDownload(const NodeIDPtr& id) const
{
    if (!id) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = failures_.find(keyOf(*id));
    return found != failures_.end() && found->second.givenUp;
}

// Takes no lock: it reads none of the guarded containers, only the pointer the constructor set.
boost::shared_ptr<ItemProgressStage> DownloadQueueImpl::getProgress() const
{
    return progress_;
}

DownloadQueueItemPtr DownloadQueueImpl::getCurrentlyRequestedItem() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Running* first = firstRunning();
    // A copy, because the running entry may be removed as soon as the lock is released.
    return first ? boost::make_shared<DownloadQueueItem>(first->entry.item) : DownloadQueueItemPtr();
}

std::size_t DownloadQueueImpl::getFailureCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts given-up nodes, not all entries: one node with a single failed attempt and one given
    // up make 1.
    return static_cast<std::size_t>(std::count_if(failures_.begin(), failures_.end(),
                                                  [](const auto& failure) { return failure.second.givenUp; }));
}

void DownloadQueueImpl::queueDownloadFor(const NodeIDPtr& id, RequestPriority priority,
                                         const boost::shared_ptr<const Node>& node, bool force)
{
    if (!id || (node && !node->isFile())) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (folder_.empty()) {
            ZYR_WARN(kDownloadQueueChannel, "Download of {0} asked before the queue was loaded", *id);
            return;
        }
        const Key key = keyOf(*id);
        const auto found = items_.find(key);
        // Checked only for a new item, before anything is written: a record whose type and value
        // make no NodeID could not be turned back into an item on loading.
        if (found == items_.end() && !NodeID::make(id->getModelType(), id->getValue())) {
            ZYR_ERROR(kDownloadQueueChannel, "Download of {0} asked for a node type no record can name", *id);
            return;
        }
        // Works on a copy, so a failed write leaves the queued item, its index place and
        // nextSequence_ as they were. A known item keeps its sequence, and so its age among items
        // of equal priority.
        Entry entry = found != items_.end()
                          ? found->second
                          : Entry{DownloadQueueItem(id, priority, nextSequence_,
                                                    force, node ? node->getTitle() : std::string()),
                                  std::string()};
        bool changed = found == items_.end();
        if (!changed) {
            // Priority and the forced flag only go up: a later, less urgent or unforced request
            // does not weaken an earlier one.
            if (priority > entry.item.getPriority()) {
                entry.item.setPriority(priority);
                changed = true;
            }
            if (force && !entry.item.isForced()) {
                entry.item.setForced(true);
                changed = true;
            }
            if (node && node->getTitle() != entry.item.getFilename()) {
                entry.item.setFilename(node->getTitle());
                changed = true;
            }
        }
        try {
            // A record that would read the same is not written again.
            if (changed) {
                writeRecord(entry);
            }
        } catch (...) {
            ZYR_LOG_EXCEPTION(kDownloadQueueChannel, "Could not record a download; it is not queued");
            return;
        }
        if (found == items_.end()) {
            ++nextSequence_;
            items_.emplace(key, entry);
            progress_->addItem();
        } else {
            // The old entry is taken out of the index before it is overwritten, as its old
            // priority is needed to find it.
            unindexEntry(key, found->second);
            found->second = entry;
        }
        indexEntry(key, entry);
        // Remembered even when the item was already queued as forced, since
        // findInForcedDownloadListAndRemove may have taken the mark off since.
        if (force) {
            forced_.insert(key);
        }
    }
    // Outside the block above, because scheduleTick locks the same non-recursive mutex.
    scheduleTick();
}

bool DownloadQueue::queueDownloadsFor(const std::vector<QueuedDownload>& batch, RequestPriority priority)
{
    for (const QueuedDownload& download : batch) {
        if (download.id) {
            // No node is at hand, so the title is not passed on and the call cannot check that the
            // id belongs to a file.
            queueDownloadFor(download.id, priority, boost::shared_ptr<const Node>(), false);
        }
    }
    return true;
}

bool DownloadQueueImpl::queueDownloadsFor(const std::vector<QueuedDownload>& batch, RequestPriority priority)
{
    if (batch.empty()) {
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (folder_.empty()) {
            ZYR_WARN(kDownloadQueueChannel, "Downloads of {0} nodes asked before the queue was loaded", batch.size());
            return false;
        }
        // Items already queued change as queueDownloadFor changes them; the
        // new ones share one record.
        std::map<Key, Entry> fresh;
        // The first sequence also names the batch record. With nextSequence_ at 10 and nodes A, B,
        // A, all new, A gets 10 and B gets 11, the second A is skipped, the record is batch 10
        // with a count of 2, and nextSequence_ becomes 12. As sequences start at 1, batch 0 is
        // free to mean none.
        const std::uint64_t first = nextSequence_;
        std::uint64_t sequence = first;
        for (const QueuedDownload& download : batch) {
            if (!download.id) {
                continue;
            }
            const Key key = keyOf(*download.id);
            const auto found = items_.find(key);
            if (found == items_.end()) {
                if (fresh.count(key) == 0 && NodeID::make(download.id->getModelType(), download.id->getValue())) {
                    Entry entry{DownloadQueueItem(download.id, priority, sequence++, false, download.title),
                                std::string()};
                    entry.batch = first;
                    entry.ownRecord = false;
                    fresh.emplace(key, std::move(entry));
                }
                continue;
            }
            // A copy again: if its own record cannot be written, the item stays queued unchanged
            // and the rest of the batch goes on.
            Entry entry = found->second;
            bool changed = false;
            if (priority > entry.item.getPriority()) {
                entry.item.setPriority(priority);
                changed = true;
            }
            if (download.title != entry.item.getFilename()) {
                entry.item.setFilename(download.title);
                changed = true;
            }
            if (!changed) {
                continue;
            }
            try {
                writeRecord(entry);
            } catch (...) {
                ZYR_LOG_EXCEPTION(kDownloadQueueChannel, "Could not record a download's change");
                continue;
            }
            unindexEntry(key, found->second);
            found->second = entry;
            indexEntry(key, found->second);
        }
        if (!fresh.empty()) {
            std::vector<const Entry*> listed;
            listed.reserve(fresh.size());
            for (const auto& [key, entry] : fresh) {
                listed.push_back(&entry);
            }
            try {
                writeBatchRecord(first, listed);
            } catch (...) {
                ZYR_LOG_EXCEPTION(kDownloadQueueChannel, "Could not record a batch of downloads; it is not queued");
                return false;
            }
            // Advanced only after the record is written, so a failed batch uses up no sequences
            // and leaves no new item in memory.
            nextSequence_ = sequence;
            batches_[first] = fresh.size();
            for (auto& [key, entry] : fresh) {
                // Must come before the move below, which empties the entry the index reads.
                indexEntry(key, entry);
                progress_->addItem();
                items_.insert_or_assign(key, std::move(entry));
            }
        }
    }
    scheduleTick();
    return true;
}

// Counts the item out of its batch. In a batch of 3, the first two to leave lower the count to 2
// and then 1, and the third deletes the record. The caller must still hold the item in items_ or
// pass its key, as the key is what keeps it off the rewritten list.
void DownloadQueueImpl::leaveBatch(const Key& key, const Entry& entry, bool now)
{
    const auto batch = batches_.find(entry.batch);
    if (entry.batch == 0 || batch == batches_.end()) {
        return;
    }
    const fs::path record = batchRecordPath(entry.batch);
    if (batch->second > 1) {
        --batch->second;
        if (!now) {
            // Listed still: a restart would queue it again, and its download
            // would then ask conditionally.
            return;
        }
        std::vector<const Entry*> listed;
        // Lists what is still in memory, so a rewrite also drops items that finished earlier
        // without one.
        for (const auto& [other, kept] : items_) {
            if (kept.batch == entry.batch && !(other == key)) {
                listed.push_back(&kept);
            }
        }
        try {
            writeBatchRecord(entry.batch, listed);
        } catch (...) {
            ZYR_LOG_EXCEPTION(kDownloadQueueChannel, "Could not write a batch of downloads again");
        }
        return;
    }
    batches_.erase(batch);
    if (now) {
        removeQuietly(record);
        return;
    }
    // Deferred so that the record outlasts work already in the sequential queue, such as the info
    // write of the last item. Only the path is captured, so the deletion does not depend on the
    // queue object living on.
    WorkQueue::sharedInstance().performSequential([record] { removeQuietly(record); });
}

bool DownloadQueueImpl::findInForcedDownloadListAndRemove(const NodeIDPtr& id)
{
    if (!id) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return forced_.erase(keyOf(*id)) > 0;
}

void DownloadQueueImpl::dequeueDownloadFor(const boost::shared_ptr<const NodeID>& id)
{
    if (!id) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (folder_.empty()) {
        return;
    }
    const Key key = keyOf(*id);
    forced_.erase(key);
    const auto found = items_.find(key);
    // An item listed only in a batch has no file of its own to delete. For a node not in memory,
    // the path its record would have is cleared all the same.
    if (found == items_.end() || found->second.ownRecord) {
        deleteRecord(*id);
    }
    if (found != items_.end()) {
        unindexEntry(key, found->second);
        // Runs before the erase, because it reads the entry through a reference into items_.
        leaveBatch(key, found->second, true);
        items_.erase(found);
        // The total drops by one but not below the done count: 3 of 10 becomes 3 of 9, while 5 of
        // 5 stays as it is.
        progress_->reset(progress_->getDoneItems(),
                         std::max(progress_->getDoneItems(), progress_->getTotalItems() - 1));
    }
}

// Posts no tick, so the items wait again but start only when the next tick runs; restartDownloads
// posts one.
void DownloadQueueImpl::forgetFailures()
{
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.clear();
    // Items given up wait again.
    rebuildIndex();
}

void DownloadQueueImpl::restartDownloads()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failures_.clear();
        // Makes controller notices still under way obsolete. Running requests are left alone and
        // go on.
        ++pass_;
        serverWait_ = ServerWait::None;
        if (!folder_.empty()) {
            // Memory holds every record the queue read or wrote since it
            // loaded, so the folder is not read again. Verified entries are
            // completed by the tick.
            progress_->reset(0, static_cast<std::int64_t>(items_.size()));
            rebuildIndex();
        }
    }
    scheduleTick();
}

void DownloadQueueImpl::resetDownloadQueue()
{
    std::map<Key, Running> running;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken out under the lock but cancelled after it, so that cancelling, which calls into
        // another component, does not run with the mutex held.
        running.swap(running_);
        ++pass_;
        serverWait_ = ServerWait::None;
        for (const auto& [key, stopped] : running) {
            if (stopped.stage) {
                progress_->endChild(*stopped.stage);
            }
        }
        items_.clear();
        waiting_.clear();
        verified_.clear();
        forced_.clear();
        failures_.clear();
        batches_.clear();
        progress_->reset(0, 0);
        if (!folder_.empty() && fs::exists(folder_)) {
            // Listed first, deleted after: a folder changed while it is read
            // may not list every entry.
            std::vector<fs::path> listed;
            boost::system::error_code error;
            // Recursive, so staged files in subfolders go as well as the records. An error ends
            // the listing, but the files found up to then are still deleted; the folders
            // themselves stay.
            for (fs::recursive_directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
                if (!fs::is_directory(it->path())) {
                    listed.push_back(it->path());
                }
            }
            if (error) {
                ZYR_ERROR(kDownloadQueueChannel, "Could not list {0}: {1}", folder_.string(), error.message());
            }
            for (const fs::path& path : listed) {
                removeQuietly(path);
            }
        }
    }
    for (const auto& [key, stopped] : running) {
        if (stopped.request) {
            stopped.request->cancel();
        }
        reportStopped(stopped.entry.item.getNodeID(), Outcome::Failed);
    }
}

// Ends a pause for an unreachable server before posting, so every caller of it, queueing included,
// lets downloads be tried again.
void DownloadQueueImpl::scheduleTick()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        serverWait_ = ServerWait::None;
    }
    postTick();
}

void DownloadQueueImpl::postTick()
{
    // Weak, so a posted tick does not keep a dropped queue alive; locking it holds the queue for
    // the length of the tick.
    const boost::weak_ptr<DownloadQueueImpl> weak = shared_from_this();
    WorkQueue::sharedInstance().performOnMainWorkerThread([weak] {
        if (const boost::shared_ptr<DownloadQueueImpl> self = weak.lock()) {
            try {
                self->tick();
            } catch (...) {
                ZYR_LOG_EXCEPTION(kDownloadQueueChannel, "Download queue tick failed");
            }
        }
    });
}

void DownloadQueueImpl::notifyController(bool failed)
{
    const boost::weak_ptr<DownloadQueueImpl> weak = shared_from_this();
    // Read while the caller holds the lock and compared on delivery: a notice posted at pass 4 is
    // dropped if a restart has made it 5.
    const std::uint64_t pass = pass_;
    WorkQueue::sharedInstance().performOnMainWorkerThread([weak, failed, pass] {
        const boost::shared_ptr<DownloadQueueImpl> self = weak.lock();
        if (self) {
            // Held for the comparison only. The controller is called without it, since it may call
            // the queue back, and that would lock the mutex again.
            std::lock_guard<std::mutex> lock(self->mutex_);
            if (self->pass_ != pass) {
                return;
            }
        }
        const boost::shared_ptr<DataStore> store = self ? self->getDataStore() : boost::shared_ptr<DataStore>();
        const boost::shared_ptr<SyncController> controller = store ? store->getSyncController()
                                                                   : boost::shared_ptr<SyncController>();
        if (!controller) {
            return;
        }
        if (failed) {
            controller->binaryDataFailed();
        } else {
            controller->noBinaryDataLeft();
        }
    });
}
