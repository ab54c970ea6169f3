/*
 * Drives a sync run from its first counted operation to the final report to the controller. Pages
 * are split by processChanges into subclass hooks and counted delete steps. Nodes from single
 * files, from memory and from batch files all meet in queuePending, and flushBatchIfDue then feeds
 * applyBatch one batch at a time. Applied nodes collect in applied_ until commitAppliedNodes
 * commits the index and releases them. Work is counted through startOperation and ends in
 * operationFinished, where the caller that brings the count to zero runs syncFinished.
 */
#include "Keldar/Data/SyncIndexImpl.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/DoNodeUpdate.h"
#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/NodeSource/PendingUploadLister.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Data/RecentGroupFactory.h"
#include "Keldar/Data/SyncAck.h"
#include "Keldar/Data/SyncController.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Interface/ItemProgressStage.h"
#include "Keldar/Interface/ProgressTracker.h"
#include "Keldar/JSON/JsonFile.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Stopwatch.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <istream>
#include <stdexcept>
#include <thread>

namespace {

const std::string kBatchFilePrefix = "Batch-";

} // namespace

// These words serve three purposes: the entityChangeType values of a change list, the subfolder
// names in the run's folder, and the first line of each record in a batch file. A changed word
// would make addBatchFile reject files an earlier run left behind.
const std::string SyncIndexImpl::ENTITY_CHANGE_ADD = "add";
const std::string SyncIndexImpl::ENTITY_CHANGE_UPDATE = "update";
const std::string SyncIndexImpl::ENTITY_CHANGE_DELETE = "delete";
const std::string SyncIndexImpl::SYNCLIST_PREFIX = "SyncList-";
const std::string SyncIndexImpl::WAITING_FOR_LISTS = "waiting_for_lists";
const std::string SyncIndexImpl::BATCHES_FOLDER = "batches";

SyncIndex::~SyncIndex() = default;

// Remembers how many exceptions were already in flight, so the destructor reacts only to one
// raised inside the scope. A scope opened during unwinding starts at 1 and marks a failure only
// when it sees 2.
SyncIndexImpl::OperationScope::OperationScope(SyncIndexImpl& index)
    : index_(index), exceptions_(std::uncaught_exceptions())
{
}

SyncIndexImpl::OperationScope::~OperationScope()
{
    // The failure must be set before operationFinished: if this is the last operation,
    // syncFinished runs inside that call and reports hasFailed to the controller.
    if (std::uncaught_exceptions() > exceptions_) {
        index_.setFailed();
    }
    // A destructor is noexcept by default, so an exception leaving it would end the process. The
    // last operation runs all of syncFinished from here, which can throw.
    try {
        index_.operationFinished();
    } catch (...) {
        ZYR_LOG_EXCEPTION("SyncIndexImpl", "Unexpected error when finishing an operation of the sync");
    }
}

SyncIndexImpl::SyncIndexImpl(const Zyr::filesystem::path& syncDirectory,
                             const boost::shared_ptr<SyncController>& controller,
                             const boost::shared_ptr<DataStore>& dataStore)
    : HasDataStoreRef(dataStore), syncDirectory_(syncDirectory), controller_(controller)
{
    // Uses the strong pointer the caller passed in; afterwards the run keeps only a weak one, so
    // it does not keep the controller alive and must lock it before each use.
    ack_ = controller->makeSyncAck();
}

SyncIndexImpl::~SyncIndexImpl() = default;

void SyncIndexImpl::startSync()
{
    const boost::shared_ptr<SyncController> controller = controller_.lock();
    if (!controller) {
        return;
    }
    // The stage has to exist before the first operation is opened, because startOperation adds
    // progress items only when itemStage_ is set.
    progressTracker_ = controller->getProgressTracker();
    itemStage_ = boost::make_shared<ItemProgressStage>("Processing new files", ProgressStage::Processing);
    if (progressTracker_) {
        progressTracker_->addStage(itemStage_);
        progressTracker_->gotoStage(itemStage_);
    }
    stopwatch_ = boost::make_shared<Stopwatch>();
    // This first operation holds the count above zero until start has opened its follow-ups. The
    // handle captured by the queued task keeps the run alive until start has been called.
    startOperation(0, [this](const boost::shared_ptr<Server>&, const boost::shared_ptr<DataStore>&) {
        const SyncIndexImplPtr handle = getHandle();
        WorkQueue::sharedInstance().performOnMainWorkerThread([handle] { handle->start(); });
    });
}

void SyncIndexImpl::cancel()
{
    // Only raises the flag. startOperation refuses new work from now on, while operations already
    // counted still have to finish and bring the run to its end.
    cancelled_.exchange(true);
}

void SyncIndexImpl::waitUntilDone()
{
    // Polls the count ten times a second. A run that has no operation open returns at once.
    while (pendingOperations_.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The work runs on the calling thread before this returns, so its lambdas may capture locals by
// reference; whatever it queues for later must hold a handle of its own. A refused call gives the
// caller no sign, and any node it was to take over is dropped.
void SyncIndexImpl::startOperation(int items, const Work& work)
{
    if (isCancelled()) {
        return;
    }
    const boost::shared_ptr<DataStore> store = getDataStore();
    if (!store) {
        return;
    }
    const boost::shared_ptr<Server> server = store->getServer();
    if (!server) {
        return;
    }
    if (itemStage_) {
        for (int i = 0; i < items; ++i) {
            itemStage_->addItem();
        }
    }
    // Counted before the work runs, because the work may queue a task that finishes on another
    // thread before control comes back. With a page open the count is 1, a delete makes it 2, and
    // the page's end leaves 1, so the run stays open until the delete is done.
    ++pendingOperations_;
    try {
        work(server, store);
    } catch (...) {
        // Nothing took the operation over; without this the run never ends.
        ZYR_LOG_EXCEPTION("SyncIndexImpl", "An operation of the sync failed to start");
        setFailed();
        operationFinished();
    }
}

void SyncIndexImpl::operationFinished()
{
    // The value comes from the decrement itself, not from a second load. When two threads finish
    // the last two operations, one gets 1 and the other 0, so just one of them runs syncFinished.
    const std::int32_t remainingOperations = --pendingOperations_;
    if (remainingOperations == 0) {
        syncFinished();
    } else if (remainingOperations < 0) {
        ZYR_ERROR("SyncIndexImpl",
                  "operationFinished has been called too many times. PendingOperations count of "
                  "{remainingOperations} should not be negative.",
                  fmt::arg("remainingOperations", remainingOperations));
    }
}

void SyncIndexImpl::flushBatchIfDue()
{
    std::vector<PendingNode> batch;
    {
        std::lock_guard<std::mutex> lock(batchMutex_);
        // One batch at a time: the files that arrive while one is applied
        // make the next, so a batch grows with the load and none waits for
        // a reply that may never come.
        if (batch_.empty() || batchApplying_) {
            return;
        }
        // Takes at most NodesPerBatch nodes in order of arrival. With 600 waiting, the first batch
        // takes 256 and leaves 344, the next leaves 88, and the third swaps out the rest.
        if (batch_.size() <= NodesPerBatch) {
            batch.swap(batch_);
        } else {
            batch.assign(std::make_move_iterator(batch_.begin()),
                         std::make_move_iterator(batch_.begin() + NodesPerBatch));
            batch_.erase(batch_.begin(), batch_.begin() + NodesPerBatch);
        }
        // Set under the same lock that took the nodes, so two threads arriving together cannot
        // both start a batch. applyBatch clears it.
        batchApplying_ = true;
    }
    const SyncIndexImplPtr handle = getHandle();
    WorkQueue::sharedInstance().performIndexUpdate([handle, batch = std::move(batch)] {
        try {
            handle->applyBatch(std::move(batch));
        } catch (...) {
            ZYR_LOG_EXCEPTION("SyncIndex", "Unexpected error applying a batch of node files");
        }
    });
}

void SyncIndexImpl::applyBatch(std::vector<PendingNode> batch)
{
    const boost::shared_ptr<DataStore> store = getDataStore();
    const SyncIndexImplPtr handle = getHandle();
    std::vector<DoNodeUpdate> jobs;
    // Room for the whole batch up front means emplace_back never relocates jobs already made.
    jobs.reserve(batch.size());
    bool keepFiles = false;
    bool committed = false;
    try {
        // A cancelled run applies nothing: the nodes it held are not
        // acknowledged, so the server sends them again.
        if (!isCancelled()) {
            // The nodes received in memory must be on disk before the first of them is applied, so
            // a crash halfway leaves something to replay. If the write throws, no job has been
            // made and the whole batch goes down the failure path.
            writeBatchFile(batch);
        }
        std::vector<DownloadQueue::QueuedDownload> downloads;
        for (const PendingNode& node : batch) {
            jobs.emplace_back(handle, node.nodeFile, node.changeType, ack_, store, node.body);
            jobs.back().apply(downloads);
        }
        // The downloads are recorded before the node files go: a crash in
        // between replays the files, so no download is lost.
        if (!downloads.empty() && store) {
            const boost::shared_ptr<DownloadQueue> queue = store->getDownloadQueue();
            if (queue && !queue->queueDownloadsFor(downloads, static_cast<RequestPriority>(1))) {
                throw std::runtime_error("the batch's downloads could not be recorded");
            }
        }
        // Release comes after every node was applied and the downloads were recorded. An exception
        // before this point therefore releases no node of the batch.
        for (DoNodeUpdate& job : jobs) {
            job.release();
        }
        committed = commitAppliedNodes();
    } catch (...) {
        // What was not released stays on disk for a replay.
        ZYR_LOG_EXCEPTION("SyncIndex", "Could not apply a batch of nodes; its files stay for a replay");
        setFailed();
        keepFiles = true;
    }
    // A batch file goes once every node it holds is committed (or was not
    // applicable).
    if (committed && !keepFiles) {
        // Counts down per node, since one replayed file can span several batches. A file of 600
        // nodes queued alone goes from 600 to 344 to 88 to 0 and is removed with the third batch.
        // Nodes that came as files of their own have no batchFile and are skipped.
        for (const PendingNode& node : batch) {
            if (node.batchFile && --node.batchFile->open == 0) {
                boost::system::error_code ignored;
                Zyr::filesystem::remove(node.batchFile->path, ignored);
            }
        }
    }
    {
        // Reached after a failed batch too, because the catch above does not rethrow. If the flag
        // stayed set, flushBatchIfDue would return early from then on, and the waiting nodes would
        // keep the run from ending.
        std::lock_guard<std::mutex> lock(batchMutex_);
        batchApplying_ = false;
    }
    // The next batch starts before this one's operations end: the last of
    // them may end the run, which must find no node waiting.
    flushBatchIfDue();
    for (DoNodeUpdate& job : jobs) {
        if (keepFiles) {
            job.finishKeepingFile();
        } else {
            job.finishItem();
        }
    }
    // Nodes of the batch whose job was never made end their operations too.
    for (std::size_t i = jobs.size(); i < batch.size(); ++i) {
        nodeUpdateFinished();
    }
}

void SyncIndexImpl::nodeApplied(const Zyr::filesystem::path& nodeFile, const boost::shared_ptr<SyncAck>& ack,
                                std::int64_t channelNodeId, const std::string& changeType, std::int64_t syncTime)
{
    // The batch that applied the node commits it.
    std::lock_guard<std::mutex> lock(appliedMutex_);
    applied_.push_back({nodeFile, ack, channelNodeId, changeType, syncTime});
}

bool SyncIndexImpl::commitAppliedNodes()
{
    // Held for the whole commit, while appliedMutex_ is held just for the swap, so nodeApplied can
    // go on listing nodes during a slow commit. The locks are taken in this order; taking them the
    // other way round elsewhere could deadlock.
    std::lock_guard<std::mutex> commitLock(commitMutex_);
    std::vector<AppliedNode> applied;
    {
        std::lock_guard<std::mutex> lock(appliedMutex_);
        applied.swap(applied_);
    }
    if (applied.empty()) {
        return true;
    }
    // Every write listed here returned before it was listed, so this
    // commit covers them all. Without a commit the files stay for a replay.
    try {
        const boost::shared_ptr<DataStore> store = getDataStore();
        const boost::shared_ptr<NodeIndex> index = store ? store->getNodeIndex() : boost::shared_ptr<NodeIndex>();
        if (!index) {
            return false;
        }
        index->commit();
    } catch (...) {
        ZYR_LOG_EXCEPTION("SyncIndex", "Could not commit the index after applying node files");
        return false;
    }
    // One append for the acknowledgements of each collector (there is one
    // per run), then the files.
    std::vector<SyncAck::Entry> entries;
    entries.reserve(applied.size());
    boost::shared_ptr<SyncAck> collector;
    // Runs whenever the collector changes and once after the loop. Nodes with collectors A, A, B
    // give one insertAll of two entries and one of a single entry. The first call finds no
    // collector and writes nothing.
    const auto flushEntries = [&] {
        if (collector) {
            collector->insertAll(entries);
        }
        entries.clear();
    };
    for (const AppliedNode& node : applied) {
        if (node.ack != collector) {
            flushEntries();
            collector = node.ack;
        }
        if (node.ack) {
            entries.push_back({node.channelNodeId, node.changeType, node.syncTime});
        }
    }
    // The acknowledgements are handed over before any node file is deleted. A crash between the
    // two leaves files that are replayed, not deleted files without an acknowledgement.
    flushEntries();
    for (const AppliedNode& node : applied) {
        // A node received in memory has an empty path here; applyBatch removes the batch file that
        // holds it.
        if (!node.nodeFile.empty()) {
            boost::system::error_code ignored;
            Zyr::filesystem::remove(node.nodeFile, ignored);
        }
    }
    return true;
}

void SyncIndexImpl::nodeUpdateFinished()
{
    if (itemStage_) {
        itemStage_->doneItem();
    }
    operationFinished();
}

JsonWrapperPtr SyncIndexImpl::processSyncList(const Zyr::filesystem::path& page)
{
    if (!getDataStore()) {
        ZYR_ERROR("SyncIndex", "DataStore not available from Server");
        return {};
    }
    JsonWrapperPtr document;
    try {
        JsonFile file(page);
        document = file.readNext();
    } catch (...) {
        ZYR_ERROR("SyncIndex", "An exception occured trying to parse the sync list from {0}", page.string());
        document.reset();
    }
    if (!document) {
        ZYR_ERROR("SyncIndex", "Could not read sync list from {0} - deleting it", page.string());
        boost::system::error_code ignored;
        Zyr::filesystem::remove(page, ignored);
        setFailed();
        return {};
    }
    JsonArray changes;
    // A document without nodeChanges is no error: nothing is applied, the page is deleted and the
    // document is still returned to the caller.
    if (document->read("nodeChanges", changes)) {
        long long syncTime = 0;
        document->read("syncListCreationTime", syncTime);
        if (!changes.empty()) {
            if (Application* app = getApp()) {
                app->setIdleTimerEnabled(false);
            }
        }
        processChanges(changes, syncTime);
    }
    // Changes from the page may still be in flight when it goes. They are covered by the
    // acknowledgements, which are written only once a node or delete has been applied.
    Zyr::filesystem::remove(page);
    return document;
}

void SyncIndexImpl::processChanges(JsonArray& changes, std::int64_t syncTime)
{
    const boost::shared_ptr<DataStore> store = getDataStore();
    if (!store) {
        ZYR_WARN("SyncIndexImpl", "Could not process changes as datastore was null");
        return;
    }
    for (const JsonValue& element : changes) {
        if (isCancelled()) {
            return;
        }
        // The handle is checked before the element is wrapped, because the id is read from it
        // without a further check below. One malformed change is skipped and the rest of the page
        // still applies.
        if (!element.is_object() || !element.contains("handle") || !element.at("handle").is_object()) {
            ZYR_ERROR("SyncIndex", "Skipping a sync list change without a handle: {0}", element.dump());
            continue;
        }
        const JsonWrapperPtr change = JsonWrapper::make(element);
        std::string type;
        change->read("entityChangeType", type);
        long long size = -1;
        change->read("binaryDownloadSize", size);
        const ChannelNodeID id(change->getSubObject("handle")->getInt64_t("id"));
        ZYR_DEBUG("SyncIndex", "SyncList told us to {0} {1}", type, static_cast<const NodeID&>(id));
        ZYR_DEBUG("SyncIndex", "Binary download size is {0}", size);
        const boost::shared_ptr<NodeDataFactory> nodeData = store->getNodeDataFactory();
        if (type == ENTITY_CHANGE_ADD) {
            // The stale mark comes before the hook, so it is set by the time the subclass starts
            // to fetch or replay the node.
            nodeData->existingDataIsStale(id);
            syncList_add(id);
        } else if (type == ENTITY_CHANGE_UPDATE) {
            nodeData->existingDataIsStale(id);
            syncList_update(id);
        } else if (type == ENTITY_CHANGE_DELETE) {
            nodeData->deleteExistingData(id);
            // Counted, and acknowledged only once applied: see deleteStep.
            startOperation(0, [this, id, syncTime](const boost::shared_ptr<Server>&,
                                                   const boost::shared_ptr<DataStore>&) {
                const SyncIndexImplPtr handle = getHandle();
                WorkQueue::sharedInstance().performOnMainWorkerThread(
                    [handle, id, syncTime] { handle->deleteStep(id, syncTime); });
            });
        } else {
            ZYR_ERROR("SyncIndex", "Unhandled action \"{0}\" for {1}", type, static_cast<const NodeID&>(id));
        }
    }
}

void SyncIndexImpl::deleteStep(const ChannelNodeID& id, std::int64_t syncTime)
{
    // Declared first, so each early return below still closes the operation. Those returns also
    // skip the acknowledgement, which leaves the delete unconfirmed.
    OperationScope scope(*this);
    const boost::shared_ptr<DataStore> store = getDataStore();
    if (!store) {
        ZYR_ERROR("SyncIndex", "Datastore is unavailable.");
        return;
    }
    const boost::shared_ptr<WorkspaceSource> workspaces = store->getWorkspaceSource();
    if (!workspaces) {
        ZYR_ERROR("SyncIndex", "Workspace Source is unavailable.");
        return;
    }
    {
        // The inner block ends the saver's life before the acknowledgement below is inserted. Keep
        // the insert outside the block.
        const WorkspaceSource::Saver saver(workspaces);
        // Each call takes one occurrence: the node may be filed in several
        // workspaces, and more than once in one.
        const NodeIDPtr root = WorkspaceSource::getWorkspaceRootID().clone();
        const NodeIDPtr node = id.clone();
        while (workspaces->deleteChildNodeRecursive(root, node, saver)) {
        }
        syncList_delete(id, syncTime);
    }
    // Only now: an acknowledgement on disk before the removals would make the
    // server forget a delete that a crash left undone.
    if (ack_) {
        ack_->insert(id, ENTITY_CHANGE_DELETE, syncTime);
    }
}

void SyncIndexImpl::syncList_delete(const ChannelNodeID& id, const std::int64_t&)
{
    const boost::shared_ptr<DataStore> store = getDataStore();
    if (!store) {
        return;
    }
    store->getRecentGroupFactory()->removeFromHistory(id);
    store->getNodeIndex()->remove(id);
    store->getDownloadQueue()->dequeueDownloadFor(id.clone());
}

void SyncIndexImpl::addNode(const Zyr::filesystem::path& nodeFile)
{
    doNodeUpdate(nodeFile, ENTITY_CHANGE_ADD);
}

void SyncIndexImpl::updateNode(const Zyr::filesystem::path& nodeFile)
{
    doNodeUpdate(nodeFile, ENTITY_CHANGE_UPDATE);
}

void SyncIndexImpl::doNodeUpdate(const Zyr::filesystem::path& nodeFile, const std::string& changeType)
{
    queuePending(PendingNode{nodeFile, changeType, {}, {}});
}

void SyncIndexImpl::addNodeBody(const std::string& changeType, std::string body)
{
    queuePending(PendingNode{{}, changeType, boost::make_shared<const std::string>(std::move(body)), {}});
}

void SyncIndexImpl::queuePending(PendingNode node)
{
    // Capturing node by reference relies on startOperation running the work before it returns. The
    // node is moved only if the operation is accepted.
    startOperation(0, [this, &node](const boost::shared_ptr<Server>&, const boost::shared_ptr<DataStore>&) {
        {
            std::lock_guard<std::mutex> lock(batchMutex_);
            batch_.push_back(std::move(node));
        }
        flushBatchIfDue();
    });
}

// A batch file: per node its change type and a line end, the body's length
// in decimal and a line end, then the body.
void SyncIndexImpl::addBatchFile(const Zyr::filesystem::path& batchFile)
{
    // Nodes are gathered here first and queued only after the whole file has been read, so a
    // damaged record at the end means that none of the file's nodes is applied.
    std::vector<PendingNode> nodes;
    try {
        const InputStreamPtr stream = LocalStorage().openRead(batchFile, Zyr::Crypto::KeyType::NodeState);
        std::istream& in = stream->get();
        std::string changeType;
        while (std::getline(in, changeType)) {
            std::string length;
            if (!std::getline(in, length) || (changeType != ENTITY_CHANGE_ADD && changeType != ENTITY_CHANGE_UPDATE)) {
                throw std::runtime_error("not a batch of nodes");
            }
            // The length decides where a body ends, so bodies may contain line ends and no
            // separator follows them. For "add", "5", "hello", five bytes are read and the next
            // getline starts at the following record's change type. A length that is no number
            // throws and lands in the catch below.
            const std::size_t size = std::stoul(length);
            std::string body(size, '\0');
            if (!in.read(body.data(), static_cast<std::streamsize>(size))) {
                throw std::runtime_error("a node cut short");
            }
            nodes.push_back(PendingNode{{}, changeType, boost::make_shared<const std::string>(std::move(body)), {}});
        }
        // getline stops the loop both at the end of the file and on a read error; only bad() tells
        // them apart. Without this check a partly read file would pass as complete.
        if (in.bad()) {
            throw std::runtime_error("unreadable");
        }
    } catch (...) {
        ZYR_LOG_EXCEPTION("SyncIndex", fmt::format("Could not read the batch of nodes {0} - deleting it",
                                                   batchFile.string()));
        boost::system::error_code ignored;
        Zyr::filesystem::remove(batchFile, ignored);
        setFailed();
        return;
    }
    // An empty file has no node to count it down in applyBatch, so it has to be removed here.
    if (nodes.empty()) {
        boost::system::error_code ignored;
        Zyr::filesystem::remove(batchFile, ignored);
        return;
    }
    // The count starts at the full number before the first node is queued, because the
    // index-update queue may already be applying that node while this loop runs. The link to the
    // file also stops writeBatchFile from writing these nodes a second time.
    const auto file = boost::make_shared<BatchFile>(batchFile, static_cast<int>(nodes.size()));
    for (PendingNode& node : nodes) {
        node.batchFile = file;
        queuePending(std::move(node));
    }
}

void SyncIndexImpl::writeBatchFile(std::vector<PendingNode>& batch)
{
    // Only nodes with a body and no batch file yet need writing. In a batch of 5 with 2 single
    // files and 1 node from a replayed batch, held is 2.
    std::size_t held = 0;
    for (const PendingNode& node : batch) {
        held += node.body && !node.batchFile ? 1 : 0;
    }
    if (held == 0) {
        return;
    }
    const Zyr::filesystem::path folder = syncDirectory_ / BATCHES_FOLDER;
    // The counter belongs to the run and is raised before use, so the first file is Batch-1.
    const Zyr::filesystem::path path = folder / (kBatchFilePrefix + std::to_string(++batchFiles_));
    if (batchFiles_.load() == 1 || !boost::filesystem::is_directory(folder)) {
        Zyr::filesystem::create_private_directories(folder);
    }
    LocalStorage().openWrite(Zyr::Crypto::KeyType::NodeState, path, [&batch](OutputStreamPtr stream) {
        std::ostream& out = stream->get();
        for (const PendingNode& node : batch) {
            if (node.body && !node.batchFile) {
                out << node.changeType << '\n' << node.body->size() << '\n';
                out.write(node.body->data(), static_cast<std::streamsize>(node.body->size()));
            }
        }
    });
    // Nodes are linked to the file only after the write has returned. This loop must pick the same
    // nodes as the count above, since the file is removed when held of them have been counted
    // down.
    const auto file = boost::make_shared<BatchFile>(path, static_cast<int>(held));
    for (PendingNode& node : batch) {
        if (node.body && !node.batchFile) {
            node.batchFile = file;
        }
    }
}

void SyncIndexImpl::doneGettingLists()
{
    boost::system::error_code ignored;
    Zyr::filesystem::remove(syncDirectory_ / WAITING_FOR_LISTS, ignored);
}

bool SyncIndexImpl::deleteSyncDirectory(const Zyr::filesystem::path& path)
{
    boost::system::error_code error;
    // Removes just an empty folder. One that still holds files fails here, and that is how
    // unapplied work survives the end of a run.
    Zyr::filesystem::remove(path, error);
    if (error) {
        ZYR_ERROR("SyncIndex", "Unexpected error {0} when deleting {1} on completion of sync", error.value(),
                  path.string());
        return false;
    }
    return true;
}

void SyncIndexImpl::deleteSyncDirectories()
{
    const bool addRemoved = deleteSyncDirectory(syncDirectory_ / ENTITY_CHANGE_ADD);
    const bool updateRemoved = deleteSyncDirectory(syncDirectory_ / ENTITY_CHANGE_UPDATE);
    const bool batchesRemoved = deleteSyncDirectory(syncDirectory_ / BATCHES_FOLDER);
    // The run's own folder is tried only when all three subfolders are gone. If a batch file was
    // kept after a failure, batchesRemoved is false and the run's folder stays as well.
    if (addRemoved && updateRemoved && batchesRemoved) {
        deleteSyncDirectory(syncDirectory_);
    }
}

void SyncIndexImpl::deleteSyncDirectoriesAndFiles()
{
    boost::system::error_code error;
    // Unlike the normal end, a cancel takes the whole tree, unapplied files included. Those nodes
    // were never acknowledged.
    Zyr::filesystem::remove_all(syncDirectory_, error);
    if (error) {
        ZYR_ERROR("SyncController", "Unable to remove {0} when cancelling sync due to {1} {2}",
                  syncDirectory_.string(), error.value(), error.message());
    }
}

void SyncIndexImpl::updatePendingUploadLister()
{
    if (const boost::shared_ptr<DataStore> store = getDataStore()) {
        store->getPendingUploadLister()->update(store->getUploadQueue()->getUploadItems());
    }
}

void SyncIndexImpl::syncFinished()
{
    // The exchange lets one caller through, so the acknowledgements are handed over and the
    // controller is told at most once.
    if (finished_.exchange(true)) {
        ZYR_ERROR("SyncIndexImpl", "syncFinished called more than once");
        return;
    }
    // Must come before the folders go: it releases nodes still listed as applied and deletes their
    // files, which would otherwise keep the subfolders from being removed.
    commitAppliedNodes();
    if (isCancelled()) {
        deleteSyncDirectoriesAndFiles();
    } else {
        deleteSyncDirectories();
    }
    if (ack_) {
        try {
            // Handed over for cancelled and failed runs too, since entries exist only for changes
            // that were applied. An exception here is logged and does not stop the report to the
            // controller.
            ack_->enqueue(false);
        } catch (...) {
            ZYR_LOG_EXCEPTION("SyncIndexImpl", "Could not hand the sync's acknowledgements over");
        }
    }
    if (stopwatch_) {
        stopwatch_->Stop();
        ZYR_DEBUG("SyncIndex", "Elapsed time (excl. binary data): {0}", *stopwatch_);
    }
    const boost::shared_ptr<DataStore> store = getDataStore();
    if (!store) {
        return;
    }
    // The controller is told in any case: a run it never hears of would
    // hold the sync for good.
    try {
        store->getNodeIndex()->syncFinished();
        updatePendingUploadLister();
    } catch (...) {
        ZYR_LOG_EXCEPTION("SyncIndexImpl", "Unexpected error when finishing the sync");
    }
    if (const boost::shared_ptr<SyncController> controller = controller_.lock()) {
        // Cancelled and failed runs are reported alike. This comes last, after the folders, the
        // acknowledgements and the index have been dealt with.
        controller->syncIndexDone(getHandle(), Zyr::Error(isCancelled() || hasFailed()));
    }
}
