// The download queue's transfers: the tick that starts one download, the
// request's outcomes, and the verified data put in place.

#include "Keldar/Data/DownloadQueueImpl.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Interface/ItemProgressStage.h"
#include "Keldar/Security/Crypto.h"
#include "Keldar/Server/Request.h"
#include "Keldar/Server/RequestFactory.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Ostrum/Time.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>

namespace fs = boost::filesystem;

namespace {

const char* const kDownloadTransfersChannel = "DownloadQueue";

// The server's tag without its quotes (and a weak tag's prefix), in lower
// case, so it compares with a hex digest.
std::string downloadTagDigest(std::string tag)
{
    if (tag.rfind("W/", 0) == 0) {
        tag.erase(0, 2);
    }
    if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') {
        tag = tag.substr(1, tag.size() - 2);
    }
    return boost::algorithm::to_lower_copy(tag);
}

} // namespace

void DownloadQueueImpl::tick()
{
    const boost::shared_ptr<DataStore> store = getDataStore();
    const boost::shared_ptr<Server> server = getServer();
    if (!store || !server || isShutdown()) {
        return;
    }
    const boost::shared_ptr<NodeDataFactory> factory = store->getNodeDataFactory();

    std::vector<Entry> verified;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Key& key : verified_) {
            const auto found = items_.find(key);
            if (found != items_.end() && running_.count(key) == 0) {
                verified.push_back(found->second);
            }
        }
    }
    for (const Entry& entry : verified) {
        try {
            if (factory) {
                completeVerified(entry, factory);
            }
        } catch (...) {
            ZYR_LOG_EXCEPTION(kDownloadTransfersChannel, "Could not put a verified download in place");
        }
    }

    for (;;) {
        Entry chosen;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (serverWait_ != ServerWait::None) {
                if (serverWait_ == ServerWait::Draining && running_.empty()) {
                    serverWait_ = ServerWait::Paused;
                    notifyController(true);
                }
                return;
            }
            if (running_.size() >= MaxInFlight) {
                return;
            }
            if (!server->isOnline()) {
                if (running_.empty()) {
                    notifyController(true);
                }
                return;
            }
            const Entry* best = nullptr;
            for (const Order& order : waiting_) {
                if (running_.count(order.key) == 0) {
                    const auto found = items_.find(order.key);
                    if (found != items_.end()) {
                        best = &found->second;
                        break;
                    }
                }
            }
            if (!best) {
                if (running_.empty()) {
                    notifyController(false);
                }
                return;
            }
            chosen = *best;
            running_[keyOf(chosen.item)] = Running{chosen, {}, {}, nextStart_++};
        }
        if (!startDownload(chosen, server, factory)) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                running_.erase(keyOf(chosen.item));
            }
            countFailure(chosen);
            reportStopped(chosen.item.getNodeID(), Outcome::Failed);
            postTick();
            return;
        }
    }
}

bool DownloadQueueImpl::startDownload(const Entry& chosen, const boost::shared_ptr<Server>& server,
                                      const boost::shared_ptr<NodeDataFactory>& factory)
{
    const NodeIDPtr id = chosen.item.getNodeID();
    if (factory) {
        if (const NodeDataHandlePtr handle = factory->cachedNodeData(*id)) {
            if (const boost::shared_ptr<NodeData> data = handle->getData()) {
                data->downloadStarted();
            }
        }
    }
    RequestPtr request;
    try {
        const RequestFactoryPtr requests = server->getRequestFactory();
        request = requests ? requests->makeFileRequest(*id) : RequestPtr();
        if (request) {
            // Not under the lock: the factory asks the forced list back.
            const std::string etag = factory ? factory->calculateEtag(id) : std::string();
            if (!etag.empty()) {
                request->setRequestETag(etag);
            }
            // No temporary file: nothing trusts the staged file before its hash
            // matched and the verified record says so.
            request->saveInPlaceTo(stagingPath(*id), Zyr::Crypto::KeyType::BinaryData);
        }
    } catch (...) {
        ZYR_LOG_EXCEPTION(kDownloadTransfersChannel, "Could not make the download request");
        request.reset();
    }
    if (!request) {
        return false;
    }

    const auto stage = boost::make_shared<ItemProgressStage>(chosen.item.getFilename(), ProgressStage::Download,
                                                             progress_);
    request->setDownloadProgress(stage);
    const boost::weak_ptr<DownloadQueueImpl> weak = shared_from_this();
    Request::RequestSignals& signals = request->getSignals();
    signals.success.connect([weak](const RequestPtr& closed) {
        if (const auto self = weak.lock()) {
            self->requestSucceeded(closed);
        }
    });
    signals.notModified.connect([weak](const RequestPtr& closed) {
        if (const auto self = weak.lock()) {
            self->requestNotModified(closed);
        }
    });
    signals.failure.connect([weak](const RequestPtr& closed) {
        if (const auto self = weak.lock()) {
            self->requestFailed(closed);
        }
    });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = running_.find(keyOf(*id));
        if (found == running_.end()) {
            // Reset while the request was made.
            return true;
        }
        found->second.request = request;
        found->second.stage = stage;
    }
    request->enqueue(chosen.item.getPriority());
    return true;
}

bool DownloadQueueImpl::takeRunning(const RequestPtr& request, Entry& entry,
                                    boost::shared_ptr<ItemProgressStage>& stage)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = std::find_if(running_.begin(), running_.end(),
                                    [&request](const auto& running) { return running.second.request == request; });
    if (!request || found == running_.end()) {
        return false;
    }
    entry = found->second.entry;
    stage = found->second.stage;
    running_.erase(found);
    return true;
}

void DownloadQueueImpl::requestSucceeded(const RequestPtr& request)
{
    Entry entry;
    boost::shared_ptr<ItemProgressStage> stage;
    if (!takeRunning(request, entry, stage)) {
        // A download the queue gave up on (reset) while it ran.
        try {
            removeQuietly(request->getFilePath());
        } catch (...) {
            ZYR_LOG_EXCEPTION(kDownloadTransfersChannel, "Could not drop a download nobody waits for");
        }
        return;
    }
    const NodeIDPtr id = entry.item.getNodeID();
    const fs::path staged = stagingPath(*id);
    std::string hash = request->getResponseHash();
    if (hash.empty()) {
        // An empty body has no digest of its own.
        hash = LocalStorage().hashOfFile(staged, Zyr::Crypto::KeyType::BinaryData);
    }
    const std::string tag = downloadTagDigest(request->getResponseETag());
    bool verified = !hash.empty() && (tag.empty() || tag == hash);
    bool dequeued = false;
    if (!verified) {
        ZYR_ERROR(kDownloadTransfersChannel, "Download of {0} does not match its tag ({1} against {2})", *id, hash, tag);
    } else {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = items_.find(keyOf(*id));
        if (found == items_.end()) {
            // Dequeued while it ran: nobody wants it any more.
            verified = false;
            dequeued = true;
        } else {
            try {
                entry.item = found->second.item;
                entry.verifiedHash = hash;
                entry.batch = found->second.batch;
                writeRecord(entry);
                unindexEntry(found->first, found->second);
                found->second.verifiedHash = hash;
                found->second.ownRecord = true;
                indexEntry(found->first, found->second);
            } catch (...) {
                ZYR_LOG_EXCEPTION(kDownloadTransfersChannel, "Could not record a verified download");
                verified = false;
            }
        }
    }
    if (!verified) {
        removeQuietly(staged);
        progress_->endChild(*stage);
        if (!dequeued) {
            countFailure(entry);
        }
        reportStopped(id, Outcome::Failed);
        postTick();
        return;
    }
    const boost::shared_ptr<DataStore> store = getDataStore();
    const boost::shared_ptr<NodeDataFactory> factory = store ? store->getNodeDataFactory()
                                                             : boost::shared_ptr<NodeDataFactory>();
    bool completed = false;
    if (factory) {
        try {
            completed = completeVerified(entry, factory, stage);
        } catch (...) {
            // The verified record stays; the next tick or start finishes it.
            ZYR_LOG_EXCEPTION(kDownloadTransfersChannel, "Could not put a verified download in place");
        }
    }
    if (!completed) {
        progress_->endChild(*stage);
    }
    postTick();
}

bool DownloadQueueImpl::completeVerified(const Entry& entry, const boost::shared_ptr<NodeDataFactory>& factory,
                                         const boost::shared_ptr<ItemProgressStage>& stage)
{
    const NodeIDPtr id = entry.item.getNodeID();
    const fs::path staged = stagingPath(*id);
    const fs::path target = factory->getDownloadedFilePath(*id);
    if (fs::exists(staged)) {
        moveIntoPlace(staged, target);
    } else if (LocalStorage().hashOfFile(target, Zyr::Crypto::KeyType::BinaryData) != entry.verifiedHash) {
        // Neither the staged file nor its content in place: fetch it again.
        ZYR_WARN(kDownloadTransfersChannel, "Verified download of {0} is gone; fetching it again", *id);
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = items_.find(keyOf(*id));
        if (found != items_.end()) {
            unindexEntry(found->first, found->second);
            found->second.verifiedHash.clear();
            indexEntry(found->first, found->second);
            writeRecord(found->second);
        }
        return false;
    }
    factory->updataNodeDataInfo(target, NodeDataInfo(NodeDataInfoPtr(), entry.verifiedHash,
                                                     Zyr::Crypto::useEncryption(Zyr::Crypto::KeyType::BinaryData),
                                                     Time::toInt64Millis(Time::currentUTCTime())));
    boost::shared_ptr<NodeData> arrived;
    if (const NodeDataHandlePtr handle = factory->cachedNodeData(*id)) {
        handle->setFileStale(false);
        handle->invalidateInfo();
        arrived = handle->getData();
    }
    reportStopped(id, Outcome::Arrived);
    finishItem(entry, stage);
    // Told once the item has left the queue: a reader woken by the arrival
    // finds the node no longer waiting for its download (a form library
    // reading its schema at that moment found it "not available").
    if (arrived) {
        arrived->fileEmplaced();
    }
    return true;
}

void DownloadQueueImpl::requestNotModified(const RequestPtr& request)
{
    Entry entry;
    boost::shared_ptr<ItemProgressStage> stage;
    if (!takeRunning(request, entry, stage)) {
        return;
    }
    if (const boost::shared_ptr<DataStore> store = getDataStore()) {
        if (const boost::shared_ptr<NodeDataFactory> factory = store->getNodeDataFactory()) {
            if (const NodeDataHandlePtr handle = factory->cachedNodeData(*entry.item.getNodeID())) {
                handle->setFileStale(false);
            }
        }
    }
    reportStopped(entry.item.getNodeID(), Outcome::NotModified);
    finishItem(entry, stage);
    postTick();
}

void DownloadQueueImpl::requestFailed(const RequestPtr& request)
{
    Entry entry;
    boost::shared_ptr<ItemProgressStage> stage;
    if (!takeRunning(request, entry, stage)) {
        return;
    }
    progress_->endChild(*stage);
    ZYR_WARN(kDownloadTransfersChannel, "Download of {0} failed: {1} {2}", *entry.item.getNodeID(),
             request->getHttpResponseCode(), request->getErrorMessage());
    const bool reachedServer = request->getHttpResponseCode() != 0;
    if (reachedServer) {
        countFailure(entry);
    } else {
        // No server answered: the attempt says nothing of the document, and
        // downloading cannot go on until the session is back. The controller
        // hears it once the other running downloads ended.
        std::lock_guard<std::mutex> lock(mutex_);
        requeueLocked(keyOf(entry.item), false);
        if (serverWait_ == ServerWait::None) {
            serverWait_ = ServerWait::Draining;
        }
    }
    reportStopped(entry.item.getNodeID(), Outcome::Failed);
    postTick();
}

void DownloadQueueImpl::finishItem(const Entry& entry, const boost::shared_ptr<ItemProgressStage>& stage)
{
    const NodeIDPtr id = entry.item.getNodeID();
    const Key key = keyOf(*id);
    bool ownRecord = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = items_.find(key);
        if (found != items_.end()) {
            ownRecord = found->second.ownRecord;
            unindexEntry(key, found->second);
            // Its batch's record goes once the info write queued before it
            // has run, like its own record.
            leaveBatch(key, found->second, false);
            items_.erase(found);
            if (stage) {
                progress_->doneItem(*stage);
            } else {
                progress_->doneItem();
            }
        } else if (stage) {
            progress_->endChild(*stage);
        }
        failures_.erase(key);
    }
    if (!ownRecord) {
        return;
    }
    // The info write queued on the sequential queue runs first: the record
    // goes only once the info is in place.
    const boost::weak_ptr<DownloadQueueImpl> weak = shared_from_this();
    WorkQueue::sharedInstance().performSequential([weak, id, key] {
        if (const auto self = weak.lock()) {
            std::lock_guard<std::mutex> lock(self->mutex_);
            // Queued again meanwhile: its new record stays.
            if (self->items_.count(key) == 0) {
                self->deleteRecord(*id);
            }
        }
    });
}

void DownloadQueueImpl::countFailure(const Entry& entry)
{
    std::lock_guard<std::mutex> lock(mutex_);
    requeueLocked(keyOf(entry.item), true);
}

void DownloadQueueImpl::requeueLocked(const Key& key, bool counted)
{
    const auto found = items_.find(key);
    if (found != items_.end()) {
        unindexEntry(key, found->second);
    }
    if (counted) {
        Failure& failure = failures_[key];
        failure.givenUp = ++failure.attempts >= MaxAttempts;
    }
    if (found == items_.end()) {
        return;
    }
    found->second.item.setSequence(nextSequence_++);
    indexEntry(key, found->second);
    if (found->second.item.isForced()) {
        // The attempt used up the forced mark; the next one asks for the
        // whole file again.
        forced_.insert(key);
    }
    try {
        writeRecord(found->second);
    } catch (...) {
        ZYR_LOG_EXCEPTION(kDownloadTransfersChannel, "Could not record a download's new place");
    }
}

void DownloadQueueImpl::reportStopped(const NodeIDPtr& id, Outcome outcome) const
{
    const Zyr::Error result(outcome == Outcome::Failed);
    if (const boost::shared_ptr<DataStore> store = getDataStore()) {
        if (const boost::shared_ptr<NodeDataFactory> factory = store->getNodeDataFactory()) {
            if (const NodeDataHandlePtr handle = factory->cachedNodeData(*id)) {
                if (const boost::shared_ptr<NodeData> data = handle->getData()) {
                    data->downloadStopped(result);
                    return;
                }
            }
        }
    }
    EventBus::sharedInstance().raise(boost::make_shared<NodeEvents::NodeDataDownloadStopped>(id->clone()),
                                     DispatchType::WorkerThread);
}
