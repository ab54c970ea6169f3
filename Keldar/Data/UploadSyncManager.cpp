/*
 * Drives the upload phase as a chain of asynchronous steps on the main worker queue. startMain
 * fills the list of waiting items, sendNext takes one, and send posts it twice, with sent deciding
 * after each reply whether to go on, stop or finish; succeeded closes the loop by calling sendNext
 * again. The first refusal or failure ends the chain and leaves the remaining items to a later
 * start. The queue and the waiting list carry no lock because they are touched on the main worker
 * queue alone; the current item and request are also read by the getters and have their own mutex.
 */
#include "Keldar/Data/UploadSyncManager.h"

#include "Ostrum/StringUtil.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/SyncBlocker.h"
#include "Keldar/Data/SyncController.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/JSON/JsonProcessor.h"
#include "Keldar/Server/Protocol/CreateOrUpdateFileRequest.h"
#include "Keldar/Server/Protocol/CreateOrUpdateFileResponse.h"
#include "Keldar/Server/RequestFactory.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/make_shared.hpp>

namespace {

const char* const kUploadSyncChannel = "UploadSyncManager";
// No rule fixes the priority of uploads; the middle of the range.
const RequestPriority kUploadPriority = RequestPriority::Normal;

// What one exchange ended with, gathered by its signals.
struct UploadExchange {
    bool succeeded = false;
    JsonWrapperPtr reply;
};

// Connects the gathering of the exchange's outcome, then calls `done` on
// the main worker queue once the request has closed.
void uploadWatch(const RequestPtr& request, std::function<void(const UploadExchange&)> done)
{
    // Shared by the three handlers, which run after this function has returned; the last of them
    // to go frees it.
    const auto exchange = boost::make_shared<UploadExchange>();
    JsonProcessor::make(request, [exchange](const JsonWrapperPtr& body) {
        // The first body wins; a later one does not replace it.
        if (!exchange->reply) {
            exchange->reply = body;
        }
    });
    Request::RequestSignals& signals = request->getSignals();
    signals.success.connect([exchange](const RequestPtr&) { exchange->succeeded = true; });
    signals.closed.connect([exchange, done](const RequestPtr&) {
        // The outcome is posted rather than handled inside the signal, so the manager's steps run
        // on the main worker queue whichever thread closed the request.
        WorkQueue::sharedInstance().performOnMainWorkerThread([exchange, done] { done(*exchange); });
    });
}

} // namespace

UploadSyncManager::UploadSyncManager(const boost::shared_ptr<SyncController>& controller,
                                     const boost::shared_ptr<DataStore>& dataStore)
    : HasDataStoreRef(dataStore)
    , controller_(controller)
{
}

UploadSyncManager::~UploadSyncManager() = default;

void UploadSyncManager::start()
{
    // The posted work owns the manager, so the caller may let go of it right after start(). This
    // needs a manager that is already held by a shared pointer.
    const boost::shared_ptr<UploadSyncManager> self = shared_from_this();
    WorkQueue::sharedInstance().performOnMainWorkerThread([self] { self->startMain(); });
}

NodeIDPtr UploadSyncManager::getCurrentUpload() const
{
    std::lock_guard<std::mutex> lock(currentMutex_);
    return currentItem_ ? currentItem_->getClientSideNodeID() : NodeIDPtr();
}

boost::shared_ptr<ItemProgressStage> UploadSyncManager::getCurrentUploadProgress() const
{
    // The lock protects the pointer, not the progress object, which the caller goes on sharing
    // with the request.
    std::lock_guard<std::mutex> lock(currentMutex_);
    return currentRequest_ ? currentRequest_->getPostProgress() : boost::shared_ptr<ItemProgressStage>();
}

void UploadSyncManager::setCurrent(const Item& item, const RequestPtr& request)
{
    std::lock_guard<std::mutex> lock(currentMutex_);
    currentItem_ = item;
    currentRequest_ = request;
}

void UploadSyncManager::toController(std::function<void(SyncController&)> call)
{
    // A weak pointer is captured so that a waiting callback does not prolong the controller's
    // life; if the controller has gone by then, the call is dropped.
    const boost::weak_ptr<SyncController> weak = controller_;
    WorkQueue::sharedInstance().performOnMainWorkerThread([weak, call] {
        if (const boost::shared_ptr<SyncController> controller = weak.lock()) {
            call(*controller);
        }
    });
}

void UploadSyncManager::startMain()
{
    // The list is rebuilt on each start, which discards what a stopped run left behind. Items
    // queued after this point wait for the next start. With no store or no queue the list stays
    // empty and sendNext reports uploadsDone.
    pending_.clear();
    const boost::shared_ptr<DataStore> store = getDataStore();
    queue_ = store ? store->getUploadQueue() : boost::shared_ptr<UploadQueue>();
    if (queue_) {
        for (const Item& item : queue_->getUploadItems()) {
            if (!item->isSetAside()) {
                pending_.push_back(item);
            }
        }
    }
    sendNext();
}

void UploadSyncManager::sendNext()
{
    // Cleared first so that the getters do not name the previous item while the next one is
    // prepared or once nothing is left.
    setCurrent({}, {});
    if (pending_.empty()) {
        toController([](SyncController& controller) { controller.uploadsDone(); });
        return;
    }
    const Item item = pending_.front();
    pending_.pop_front();
    // In flight means that the upload phase may have been sent without its outcome being recorded,
    // after a restart or a transport failure. With a server node the latest version there can be
    // compared; a new document has no node to ask about and is sent again.
    if (item->isInFlight() && item->getServerSideNodeID()) {
        checkLanded(item);
        return;
    }
    if (item->isInFlight()) {
        ZYR_WARN(kUploadSyncChannel,
                 "Sending {0} again: its upload was under way when the program stopped, so the server may "
                 "keep two copies of it",
                 item->getName());
    }
    send(item);
}

void UploadSyncManager::checkLanded(const Item& item)
{
    const boost::shared_ptr<Server> server = getServer();
    const RequestPtr request = server ? server->getRequestFactory()->makeChannelNodeRequest(*item->getServerSideNodeID())
                                      : RequestPtr();
    if (!request) {
        failed();
        return;
    }
    setCurrent(item, request);
    const boost::shared_ptr<UploadSyncManager> self = shared_from_this();
    uploadWatch(request, [self, item](const UploadExchange& exchange) {
        if (!exchange.succeeded || !exchange.reply) {
            self->failed();
            return;
        }
        // The comparison uses the queue's own copy of the data, the one that send posts, and not
        // the user's file, which may have changed since.
        const std::string copyHash
            = LocalStorage().hashOfFile(item->getEnqueuedDataPath(), Zyr::Crypto::KeyType::BinaryData);
        std::string latest;
        try {
            latest = exchange.reply->getString("latestFileHash");
        } catch (const Zyr::ExceptionBase&) {
            // A reply without the hash counts as not landed. An empty hash of the copy does too,
            // by the test below, so two empty strings never pass for a match; in both cases the
            // item is sent again.
            latest.clear();
        }
        // Hex digits in either case name the same hash; the sync's node
        // update compares them lower-cased too.
        if (!copyHash.empty() && StringUtil::toLower(latest) == StringUtil::toLower(copyHash)) {
            ZYR_WARN(kUploadSyncChannel, "The upload of {0} had reached the server before the program stopped",
                     item->getName());
            // There is no upload reply to take a node ID from, so the item's known server node
            // stands in for it.
            self->succeeded(item, item->getServerSideNodeID());
            return;
        }
        self->send(item);
    });
    request->enqueue(kUploadPriority);
}

void UploadSyncManager::send(const Item& item)
{
    try {
        // An item passes through here twice. The first time donePreUpload is false, so preUpload
        // is true and nothing is marked in flight; sent() then sets and saves the flag and calls
        // send again. The second time preUpload is false, the in-flight flag is saved and the real
        // upload goes out. An item whose pre-upload was saved before a restart begins with the
        // second pass.
        const bool preUpload = !item->hasDonePreUpload();
        if (!preUpload && !item->isInFlight()) {
            // Saved before the body leaves: a restart must know that this
            // version may already be on the server.
            item->setInFlight(true);
            item->save();
        }
        CreateOrUpdateFileRequest upload(*item);
        const boost::filesystem::path body = upload.makePostDataFile(item->getEnqueuedDataPath());
        if (body.empty()) {
            // Unreadable data takes the path of a refusal, not of a failure: the user is told
            // through UploadFailed and can decide.
            refused(item, boost::make_shared<CreateOrUpdateFileResponse>("Unable to read file when uploading", false,
                                                                          false, false));
            return;
        }
        const boost::shared_ptr<Server> server = getServer();
        const RequestPtr request = server ? server->getRequestFactory()->makeRequest(upload) : RequestPtr();
        if (!request) {
            boost::system::error_code ignored;
            // No request has been given the body file yet, so it is removed here. The error code
            // overload keeps a failed removal from throwing.
            boost::filesystem::remove(body, ignored);
            failed();
            return;
        }
        request->setScrambledPostDataFile(body, Request::MultipartFormPostData{}, true);
        setCurrent(item, request);
        const boost::shared_ptr<UploadSyncManager> self = shared_from_this();
        uploadWatch(request, [self, item, preUpload, request](const UploadExchange& exchange) {
            boost::shared_ptr<CreateOrUpdateFileResponse> response;
            if (exchange.succeeded && exchange.reply) {
                try {
                    // A reply that cannot be parsed leaves the response null, which sent() treats
                    // like a transport failure.
                    response = CreateOrUpdateFileResponse::create(*exchange.reply);
                } catch (const std::exception&) {
                    ZYR_LOG_EXCEPTION(kUploadSyncChannel, "Unreadable upload reply");
                }
            }
            self->sent(item, preUpload, request, response);
        });
        // Queued last, when the handlers are connected and the current request is set, so that no
        // signal is missed.
        request->enqueue(kUploadPriority);
    } catch (const std::exception&) {
        // A storage error from save() also ends here, before the body has been sent: a version
        // whose in-flight mark could not be recorded does not leave.
        ZYR_LOG_EXCEPTION(kUploadSyncChannel, fmt::format("Could not send the upload of {0}", item->getName()));
        failed();
    }
}

void UploadSyncManager::sent(const Item& item, bool preUpload, const RequestPtr& request,
                             const boost::shared_ptr<CreateOrUpdateFileResponse>& response)
{
    if (!response) {
        ZYR_ERROR(kUploadSyncChannel, "The upload of {0} failed: {1}", item->getName(), request->getErrorMessage());
        failed();
        return;
    }
    // A request for check-in answers stops the item even when the reply is otherwise okay, because
    // the user has to fill them in first.
    if (!response->isOkay() || response->isRequestForInfo()) {
        refused(item, response);
        return;
    }
    try {
        if (preUpload) {
            item->setDonePreUpload(true);
            item->save();
            send(item);
            return;
        }
        succeeded(item, NodeID::makeChannelNodeID(response->getChannelNodeId()));
    } catch (const std::exception&) {
        ZYR_LOG_EXCEPTION(kUploadSyncChannel, fmt::format("Could not record the upload of {0}", item->getName()));
        failed();
    }
}

void UploadSyncManager::succeeded(const Item& item, const NodeIDPtr& channelNodeId)
{
    // The event shares ownership of the item, so its listeners can still read it after the record
    // has been discarded.
    getApp()->raiseEvent(boost::make_shared<AppEvents::UploadSucceeded>(item, channelNodeId),
                         DispatchType::WorkerThread);
    // The record goes only now that the server holds the version.
    queue_->discardItem(item);
    sendNext();
}

void UploadSyncManager::refused(const Item& item, const boost::shared_ptr<CreateOrUpdateFileResponse>& response)
{
    setCurrent({}, {});
    const boost::shared_ptr<SyncController> controller = controller_.lock();
    if (!controller) {
        return;
    }
    ZYR_WARN(kUploadSyncChannel, "The server refused the upload of {0}: {1}", item->getName(), response->getMessage());
    // The resolution asks for its own sync; nothing more is owed when it
    // completes.
    getApp()->raiseEvent(boost::make_shared<AppEvents::UploadFailed>(queue_, item, response,
                                                                     controller->makeSyncBlocker(), [] {}),
                         DispatchType::WorkerThread);
    toController([](SyncController& target) { target.uploadsFailed(); });
}

void UploadSyncManager::failed()
{
    // The item has left the waiting list but not the upload queue, so a later start finds it again
    // with the flags it has now.
    setCurrent({}, {});
    toController([](SyncController& controller) { controller.uploadsFailed(); });
}
