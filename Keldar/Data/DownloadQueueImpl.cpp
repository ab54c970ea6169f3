#include "Keldar/Data/DownloadQueueImpl.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/SyncController.h"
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
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace fs = boost::filesystem;

namespace {

const char* const kDownloadQueueChannel = "DownloadQueue";
const char* const kDownloadQueueFolder = "DownloadQueue";
const char* const kDownloadIncomingFolder = "Incoming";
const char* const kDownloadStageName = "Downloading documents";
const char* const kDownloadStateQueued = "queued";
const char* const kDownloadStateVerified = "verified";

// The sync's transfer stages share stage type 1.
constexpr ProgressStage::StageType kDownloadStageType = static_cast<ProgressStage::StageType>(1);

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

bool downloadRemoveQuietly(const fs::path& path)
{
    boost::system::error_code error;
    Zyr::filesystem::remove(path, error);
    if (error && error != boost::system::errc::no_such_file_or_directory) {
        ZYR_ERROR(kDownloadQueueChannel, "Could not delete {0}: {1}", path.string(), error.message());
        return false;
    }
    return true;
}

} // namespace

DownloadQueuePtr DownloadQueue::make(const boost::shared_ptr<DataStore>& dataStore)
{
    return boost::make_shared<DownloadQueueImpl>(dataStore);
}

DownloadQueueImpl::DownloadQueueImpl(const boost::shared_ptr<DataStore>& dataStore)
    : HasDataStoreRef(dataStore),
      progress_(boost::make_shared<ItemProgressStage>(kDownloadStageName, kDownloadStageType))
{
}

fs::path DownloadQueueImpl::folderFor(const fs::path& storeBase)
{
    return storeBase / kDownloadQueueFolder;
}

DownloadQueueImpl::Key DownloadQueueImpl::keyOf(const NodeID& id)
{
    return {id.getModelType(), id.getValue()};
}

fs::path DownloadQueueImpl::recordPath(const NodeID& id) const
{
    return folder_ / id.fileName();
}

fs::path DownloadQueueImpl::stagingPath(const NodeID& id) const
{
    return folder_ / kDownloadIncomingFolder / id.fileName();
}

void DownloadQueueImpl::writeRecord(const Entry& entry) const
{
    const DownloadQueueItem& item = entry.item;
    const nlohmann::json record = {
        {"id", item.getNodeID()->getValue()},
        {"type", item.getNodeID()->getModelType()},
        {"priority", static_cast<int>(item.getPriority())},
        {"sequence", item.getSequence()},
        {"force", item.isForced()},
        {"fileName", item.getFilename()},
        {"state", entry.verifiedHash.empty() ? kDownloadStateQueued : kDownloadStateVerified},
        {"hash", entry.verifiedHash},
    };
    fs::create_directories(folder_);
    const std::string text = record.dump();
    LocalStorage().openWrite(Zyr::Crypto::KeyType::NodeState, recordPath(*item.getNodeID()),
                             [&text](OutputStreamPtr stream) { stream->get() << text; });
}

void DownloadQueueImpl::deleteRecord(const NodeID& id) const
{
    downloadRemoveQuietly(recordPath(id));
}

std::vector<DownloadQueueImpl::Entry> DownloadQueueImpl::loadFolder()
{
    items_.clear();
    forced_.clear();
    std::vector<Entry> verified;
    if (folder_.empty() || !fs::is_directory(folder_)) {
        progress_->reset(0, 0);
        return verified;
    }
    const LocalStorage storage;
    for (fs::directory_iterator it(folder_), end; it != end; ++it) {
        const fs::path path = it->path();
        if (!fs::is_regular_file(path)) {
            continue;
        }
        try {
            const InputStreamPtr stream = storage.openRead(path, Zyr::Crypto::KeyType::NodeState);
            const std::string text((std::istreambuf_iterator<char>(stream->get())), std::istreambuf_iterator<char>());
            const nlohmann::json record = nlohmann::json::parse(text);
            const NodeIDPtr id = NodeID::make(record.at("type").get<std::string>(), record.at("id").get<std::int64_t>());
            if (!id) {
                throw std::runtime_error("unknown node type");
            }
            Entry entry{DownloadQueueItem(id, static_cast<RequestPriority>(record.at("priority").get<int>()),
                                          record.at("sequence").get<std::uint64_t>(), record.at("force").get<bool>(),
                                          record.at("fileName").get<std::string>()),
                        record.at("state").get<std::string>() == kDownloadStateVerified
                            ? record.at("hash").get<std::string>()
                            : std::string()};
            const Key key = keyOf(*id);
            nextSequence_ = std::max(nextSequence_, entry.item.getSequence() + 1);
            if (entry.item.isForced()) {
                forced_.insert(key);
            }
            if (!entry.verifiedHash.empty()) {
                verified.push_back(entry);
            }
            items_.insert_or_assign(key, std::move(entry));
        } catch (const std::exception& error) {
            ZYR_ERROR(kDownloadQueueChannel, "Deleting unreadable download record {0}: {1}", path.string(), error.what());
            downloadRemoveQuietly(path);
        } catch (...) {
            ZYR_LOG_EXCEPTION(kDownloadQueueChannel, "Deleting unreadable download record");
            downloadRemoveQuietly(path);
        }
    }
    progress_->reset(0, static_cast<std::int64_t>(items_.size()));

    // A staged file without a verified record is a download that never
    // finished: it is fetched again.
    const fs::path incoming = folder_ / kDownloadIncomingFolder;
    if (fs::is_directory(incoming)) {
        for (fs::directory_iterator it(incoming), end; it != end; ++it) {
            const std::string name = it->path().filename().string();
            const bool kept = std::any_of(verified.begin(), verified.end(), [&name](const Entry& entry) {
                return entry.item.getNodeID()->fileName() == name;
            });
            if (!kept) {
                downloadRemoveQuietly(it->path());
            }
        }
    }
    return verified;
}

void DownloadQueueImpl::init()
{
    DownloadQueue::init();
    const boost::shared_ptr<DataStore> store = getDataStore();
    if (!store) {
        return;
    }
    std::vector<Entry> verified;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        folder_ = folderFor(store->getBasePath());
        verified = loadFolder();
    }
    // A factory not ready yet leaves these to the first tick.
    const boost::shared_ptr<NodeDataFactory> factory = store->getNodeDataFactory();
    for (const Entry& entry : verified) {
        try {
            if (factory) {
                completeVerified(entry, factory);
            }
        } catch (...) {
            ZYR_LOG_EXCEPTION(kDownloadQueueChannel, "Could not complete a verified download yet");
        }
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

NodeIDPtr DownloadQueueImpl::getCurrentlyRequestedNodeID() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return current_ ? current_->item.getNodeID() : NodeIDPtr();
}

boost::shared_ptr<ItemProgressStage> DownloadQueueImpl::getCurrentRequestProgress() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requestProgress_;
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

boost::shared_ptr<ItemProgressStage> DownloadQueueImpl::getProgress() const
{
    return progress_;
}

DownloadQueueItemPtr DownloadQueueImpl::getCurrentlyRequestedItem() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return current_ ? boost::make_shared<DownloadQueueItem>(current_->item) : DownloadQueueItemPtr();
}

std::size_t DownloadQueueImpl::getFailureCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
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
        Entry entry = found != items_.end()
                          ? found->second
                          : Entry{DownloadQueueItem(id->clone(), priority, nextSequence_,
                                                    force, node ? node->getTitle() : std::string()),
                                  std::string()};
        if (found != items_.end()) {
            if (priority > entry.item.getPriority()) {
                entry.item.setPriority(priority);
            }
            entry.item.setForced(entry.item.isForced() || force);
            if (node) {
                entry.item.setFilename(node->getTitle());
            }
        }
        try {
            writeRecord(entry);
        } catch (...) {
            ZYR_LOG_EXCEPTION(kDownloadQueueChannel, "Could not record a download; it is not queued");
            return;
        }
        if (found == items_.end()) {
            ++nextSequence_;
            items_.emplace(key, entry);
            progress_->addItem();
        } else {
            found->second = entry;
        }
        if (force) {
            forced_.insert(key);
        }
    }
    scheduleTick();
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
    deleteRecord(*id);
    forced_.erase(key);
    if (items_.erase(key) > 0) {
        progress_->reset(progress_->getDoneItems(),
                         std::max(progress_->getDoneItems(), progress_->getTotalItems() - 1));
    }
}

void DownloadQueueImpl::forgetFailures()
{
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.clear();
}

void DownloadQueueImpl::restartDownloads()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failures_.clear();
        if (!folder_.empty()) {
            // Verified entries are completed by the tick.
            loadFolder();
        }
    }
    scheduleTick();
}

void DownloadQueueImpl::resetDownloadQueue()
{
    boost::shared_ptr<Request> request;
    boost::shared_ptr<Entry> running;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        request = request_.get();
        request_ = boost::shared_ptr<Request>();
        running = std::move(current_);
        current_.reset();
        requestProgress_.reset();
        items_.clear();
        forced_.clear();
        failures_.clear();
        progress_->reset(0, 0);
        if (!folder_.empty() && fs::exists(folder_)) {
            boost::system::error_code error;
            for (fs::recursive_directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
                if (!fs::is_directory(it->path())) {
                    downloadRemoveQuietly(it->path());
                }
            }
            if (error) {
                ZYR_ERROR(kDownloadQueueChannel, "Could not list {0}: {1}", folder_.string(), error.message());
            }
        }
    }
    if (request) {
        request->cancel();
    }
    if (running) {
        reportStopped(running->item.getNodeID(), Outcome::Failed);
    }
}

void DownloadQueueImpl::scheduleTick()
{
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
    WorkQueue::sharedInstance().performOnMainWorkerThread([weak, failed] {
        const boost::shared_ptr<DownloadQueueImpl> self = weak.lock();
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
        if (current_) {
            return;
        }
        for (const auto& [key, entry] : items_) {
            if (!entry.verifiedHash.empty()) {
                verified.push_back(entry);
            }
        }
    }
    for (const Entry& entry : verified) {
        try {
            if (factory) {
                completeVerified(entry, factory);
            }
        } catch (...) {
            ZYR_LOG_EXCEPTION(kDownloadQueueChannel, "Could not put a verified download in place");
        }
    }

    Entry chosen{DownloadQueueItem(NodeIDPtr(), RequestPriority::Lowest, 0, false, std::string()), std::string()};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (current_) {
            return;
        }
        if (!server->isOnline()) {
            notifyController(true);
            return;
        }
        const Entry* best = nullptr;
        for (const auto& [key, entry] : items_) {
            const auto failure = failures_.find(key);
            if (!entry.verifiedHash.empty() || (failure != failures_.end() && failure->second.givenUp)) {
                continue;
            }
            if (!best || entry.item.getPriority() > best->item.getPriority()
                || (entry.item.getPriority() == best->item.getPriority()
                    && entry.item.getSequence() < best->item.getSequence())) {
                best = &entry;
            }
        }
        if (!best) {
            notifyController(false);
            return;
        }
        chosen = *best;
        current_ = boost::make_shared<Entry>(chosen);
    }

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
            request->saveTo(stagingPath(*id), Zyr::Crypto::KeyType::BinaryData);
        }
    } catch (...) {
        ZYR_LOG_EXCEPTION(kDownloadQueueChannel, "Could not make the download request");
        request.reset();
    }
    if (!request) {
        Entry entry = chosen;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            current_.reset();
        }
        countFailure(entry);
        reportStopped(id, Outcome::Failed);
        scheduleTick();
        return;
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
        if (!current_ || keyOf(*current_->item.getNodeID()) != keyOf(*id)) {
            // Reset while the request was made.
            return;
        }
        requestProgress_ = stage;
        request_ = request;
    }
    request->enqueue(chosen.item.getPriority());
}

bool DownloadQueueImpl::takeCurrent(const RequestPtr& request, Entry& entry)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!current_ || request_.get() != request) {
        return false;
    }
    entry = *current_;
    current_.reset();
    request_ = boost::shared_ptr<Request>();
    requestProgress_.reset();
    return true;
}

void DownloadQueueImpl::requestSucceeded(const RequestPtr& request)
{
    Entry entry{DownloadQueueItem(NodeIDPtr(), RequestPriority::Lowest, 0, false, std::string()), std::string()};
    if (!takeCurrent(request, entry)) {
        // A download the queue gave up on (reset) while it ran.
        try {
            downloadRemoveQuietly(request->getFilePath());
        } catch (...) {
            ZYR_LOG_EXCEPTION(kDownloadQueueChannel, "Could not drop a download nobody waits for");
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
        ZYR_ERROR(kDownloadQueueChannel, "Download of {0} does not match its tag ({1} against {2})", *id, hash, tag);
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
                writeRecord(entry);
                found->second.verifiedHash = hash;
            } catch (...) {
                ZYR_LOG_EXCEPTION(kDownloadQueueChannel, "Could not record a verified download");
                verified = false;
            }
        }
    }
    if (!verified) {
        downloadRemoveQuietly(staged);
        if (!dequeued) {
            countFailure(entry);
        }
        reportStopped(id, Outcome::Failed);
        scheduleTick();
        return;
    }
    const boost::shared_ptr<DataStore> store = getDataStore();
    const boost::shared_ptr<NodeDataFactory> factory = store ? store->getNodeDataFactory()
                                                             : boost::shared_ptr<NodeDataFactory>();
    if (factory) {
        try {
            completeVerified(entry, factory);
        } catch (...) {
            // The verified record stays; the next tick or start finishes it.
            ZYR_LOG_EXCEPTION(kDownloadQueueChannel, "Could not put a verified download in place");
        }
    }
    scheduleTick();
}

bool DownloadQueueImpl::completeVerified(const Entry& entry, const boost::shared_ptr<NodeDataFactory>& factory)
{
    const NodeIDPtr id = entry.item.getNodeID();
    const fs::path staged = stagingPath(*id);
    const fs::path target = factory->getDownloadedFilePath(*id);
    if (fs::exists(staged)) {
        fs::create_directories(target.parent_path());
        Zyr::filesystem::rename(staged, target);
    } else if (LocalStorage().hashOfFile(target, Zyr::Crypto::KeyType::BinaryData) != entry.verifiedHash) {
        // Neither the staged file nor its content in place: fetch it again.
        ZYR_WARN(kDownloadQueueChannel, "Verified download of {0} is gone; fetching it again", *id);
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = items_.find(keyOf(*id));
        if (found != items_.end()) {
            found->second.verifiedHash.clear();
            writeRecord(found->second);
        }
        return false;
    }
    factory->updataNodeDataInfo(target, NodeDataInfo(NodeDataInfoPtr(), entry.verifiedHash,
                                                     Zyr::Crypto::useEncryption(Zyr::Crypto::KeyType::BinaryData),
                                                     Time::toInt64Millis(Time::currentUTCTime())));
    if (const NodeDataHandlePtr handle = factory->cachedNodeData(*id)) {
        handle->setFileStale(false);
        handle->invalidateInfo();
        if (const boost::shared_ptr<NodeData> data = handle->getData()) {
            data->fileEmplaced();
        }
    }
    reportStopped(id, Outcome::Arrived);
    finishItem(entry);
    return true;
}

void DownloadQueueImpl::requestNotModified(const RequestPtr& request)
{
    Entry entry{DownloadQueueItem(NodeIDPtr(), RequestPriority::Lowest, 0, false, std::string()), std::string()};
    if (!takeCurrent(request, entry)) {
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
    finishItem(entry);
    scheduleTick();
}

void DownloadQueueImpl::requestFailed(const RequestPtr& request)
{
    Entry entry{DownloadQueueItem(NodeIDPtr(), RequestPriority::Lowest, 0, false, std::string()), std::string()};
    if (!takeCurrent(request, entry)) {
        return;
    }
    ZYR_WARN(kDownloadQueueChannel, "Download of {0} failed: {1} {2}", *entry.item.getNodeID(),
             request->getHttpResponseCode(), request->getErrorMessage());
    countFailure(entry);
    reportStopped(entry.item.getNodeID(), Outcome::Failed);
    if (request->getHttpResponseCode() == 0) {
        // No server answered: downloading cannot go on until the session
        // comes online again.
        notifyController(true);
        return;
    }
    scheduleTick();
}

void DownloadQueueImpl::finishItem(const Entry& entry)
{
    const NodeIDPtr id = entry.item.getNodeID();
    const Key key = keyOf(*id);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.erase(key) > 0) {
            progress_->doneItem();
        }
        failures_.erase(key);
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
    const Key key = keyOf(*entry.item.getNodeID());
    Failure& failure = failures_[key];
    failure.givenUp = ++failure.attempts >= MaxAttempts;
    const auto found = items_.find(key);
    if (found == items_.end()) {
        return;
    }
    found->second.item.setSequence(nextSequence_++);
    if (found->second.item.isForced()) {
        // The attempt used up the forced mark; the next one asks for the
        // whole file again.
        forced_.insert(key);
    }
    try {
        writeRecord(found->second);
    } catch (...) {
        ZYR_LOG_EXCEPTION(kDownloadQueueChannel, "Could not record a download's new place");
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
