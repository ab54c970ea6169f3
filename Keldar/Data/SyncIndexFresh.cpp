/*
 * Runs one sync against the server: it fetches the change list page by page, requests each added
 * or updated node and passes the bodies on to be applied. The first page waits for the answer to a
 * ConfirmSync event, which arrives through acceptSync() or vetoSync(). A run stays open while
 * operations are open, so each one started must be ended exactly once: RequestScope does this for
 * requests, endDroppedNodes() for nodes dropped before their request was made. nodesMutex_ guards
 * the waiting nodes and the number of open node requests; the set of pending requests has its own
 * lock.
 */
#include "Keldar/Data/SyncIndexFresh.h"
#include "Ostrum/FileSystem.h"

#include "Keldar/Application.h"
#include "Keldar/Data/SyncController.h"
#include "Keldar/Interface/ItemProgressStage.h"
#include "Keldar/JSON/JsonFile.h"
#include "Keldar/Server/RequestFactory.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Workflow/ConfirmSync.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"

#include <boost/filesystem/operations.hpp>
#include <boost/format.hpp>
#include <boost/make_shared.hpp>

#include <exception>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace {

// A node request's body, kept whole in memory (a node and its parsed text).
class NodeBody : public StreamProcessor {
public:
    void dataArrived(const std::string& data) override { text += data; }
    std::string text;
};

} // namespace

// Opened first in a handler so that every way out, a throw included, ends the request's operation
// once. A method that passes the request on to such a handler, as acceptSync() does, must not open
// one too.
class SyncIndexFresh::RequestScope {
public:
    RequestScope(SyncIndexFresh& index, const RequestPtr& request)
        : index_(index), request_(request), exceptions_(std::uncaught_exceptions())
    {
    }
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;
    ~RequestScope()
    {
        // The count is compared with the one at construction, so an exception already in flight
        // then is not taken for a failure of this handler: 1 to 1 is a normal exit, 0 to 1 a
        // throw.
        if (std::uncaught_exceptions() > exceptions_) {
            index_.setFailed();
        }
        try {
            index_.doneWithRequest(request_);
        } catch (...) {
            ZYR_LOG_EXCEPTION("SyncIndexFresh", "Unexpected error when finishing a sync request");
        }
    }

private:
    SyncIndexFresh& index_;
    const RequestPtr request_;
    const int exceptions_;
};

SyncIndexFresh::SyncIndexFresh(const Zyr::filesystem::path& syncDirectory,
                               const boost::shared_ptr<SyncController>& controller,
                               const boost::shared_ptr<DataStore>& dataStore)
    : SyncIndexImpl(syncDirectory, controller, dataStore)
{
}

SyncIndexFresh::~SyncIndexFresh() = default;

SyncIndexImplPtr SyncIndexFresh::getHandle()
{
    return shared_from_this();
}

void SyncIndexFresh::start()
{
    OperationScope scope(*this);
    Zyr::filesystem::create_private_directories(getSyncDirectory());
    std::ofstream listWaitFlag((getSyncDirectory() / WAITING_FOR_LISTS).string(), std::ios::trunc);
    ZYR_ASSERT(listWaitFlag.good());
    listWaitFlag.close();
    requestSyncList();
}

void SyncIndexFresh::requestSyncList()
{
    startOperation(1, [this](const boost::shared_ptr<Server>& server, const boost::shared_ptr<DataStore>&) {
        const RequestPtr request = server->getRequestFactory()->makeRequest(
            boost::static_pointer_cast<SyncIndex>(getHandle()), firstList_);
        request->setTimeout(SyncListTimeoutSeconds);
        // The page number is written as at least four hex digits with leading zeros: number 10
        // gives page_000a.txt after the prefix, and the names sort in page order up to ffff.
        const std::string name = SYNCLIST_PREFIX + (boost::format("page_%1$04x.txt") % pageNumber_).str();
        ++pageNumber_;
        request->saveTo(getSyncDirectory() / name, Zyr::Crypto::KeyType::NodeState);
        const SyncIndexFreshPtr self = shared_from_this();
        if (firstList_) {
            request->getSignals().success.connect(
                [self](const RequestPtr& response) { self->firstSyncListResponse(response); });
        } else {
            request->setHandleCloseActionsAsync(true);
            request->getSignals().success.connect(
                [self](const RequestPtr& response) { self->syncListResponse(response); });
        }
        request->getSignals().failure.connect([self](const RequestPtr& response) { self->syncListFailed(response); });
        // Cleared after its last use here and before the request goes out, since the answer may
        // lead back to this method on another thread.
        firstList_ = false;
        enqueue(request, static_cast<RequestPriority>(2));
    });
}

// Leaves the page's operation open while ConfirmSync is pending. Exactly one of acceptSync() and
// vetoSync() must follow: with neither the run stays open, with both the operation is ended twice.
void SyncIndexFresh::firstSyncListResponse(const RequestPtr& request)
{
    // A cancelled run asks no one: nothing would answer for it, and the
    // request and its operation would stay open.
    if (isCancelled()) {
        RequestScope scope(*this, request);
        return;
    }
    std::int64_t total = 0;
    try {
        JsonFile page(request->getFilePath());
        if (const JsonWrapperPtr document = page.readNext()) {
            long long size = 0;
            if (document->read("totalDownloadSize", size)) {
                total = size;
            }
        }
    } catch (...) {
        // The page is read again, and judged, once accepted.
        ZYR_LOG_EXCEPTION("SyncIndexFresh", "Could not read the total download size of the first sync list page");
    }
    if (Application* app = getApp()) {
        app->raiseEvent(boost::make_shared<ConfirmSync>(request, shared_from_this(), total), DispatchType::WorkerThread);
    }
}

void SyncIndexFresh::acceptSync(const RequestPtr& request)
{
    syncListResponse(request);
}

// No further page is requested after a veto. With the schedule off, scheduleNextSync() arms no new
// timer until an accepted request turns it on again. The list is still closed through
// doneGettingLists(), as after a last page.
void SyncIndexFresh::vetoSync(const RequestPtr& request)
{
    RequestScope scope(*this, request);
    vetoed_.store(true);
    try {
        boost::system::error_code ignored;
        Zyr::filesystem::remove(request->getFilePath(), ignored);
    } catch (...) {
        // The page stays for the replay, which applies it; nothing is lost.
    }
    if (const boost::shared_ptr<SyncController> controller = getSyncController()) {
        controller->setScheduleEnabled(false);
    }
    doneGettingLists();
}

void SyncIndexFresh::syncListResponse(const RequestPtr& request)
{
    RequestScope scope(*this, request);
    if (isCancelled()) {
        return;
    }
    const JsonWrapperPtr document = processSyncList(request->getFilePath());
    if (!document) {
        ZYR_WARN("SyncIndexFresh", "Couldn't process the syncList JSON from {0}", static_cast<const void*>(request.get()));
        return;
    }
    long long remaining = 0;
    // The total is taken once, after this page was processed with the total still at 0. Each
    // remaining change counts as two progress items, because two doneItem() calls belong to it, so
    // 3 remaining changes add 6 items.
    if (remainingItems_.load() == 0 && document->read("remainingItems", remaining)) {
        remainingItems_.store(remaining);
        if (remaining > 0 && getItemStage()) {
            for (long long i = 0; i < 2 * remaining; ++i) {
                getItemStage()->addItem();
            }
        }
    }
    bool finished = false;
    document->read("finished", finished);
    if (finished) {
        doneGettingLists();
    } else {
        // The scope still holds this page's operation while the next page's is started, so the run
        // cannot end between two pages.
        requestSyncList();
    }
}

void SyncIndexFresh::syncListFailed(const RequestPtr& request)
{
    RequestScope scope(*this, request);
    setFailed();
    doneGettingLists();
}

void SyncIndexFresh::syncList_add(const ChannelNodeID& id)
{
    requestNode(id, ENTITY_CHANGE_ADD);
}

void SyncIndexFresh::syncList_update(const ChannelNodeID& id)
{
    requestNode(id, ENTITY_CHANGE_UPDATE);
}

void SyncIndexFresh::syncList_delete(const ChannelNodeID& id, const std::int64_t& syncTime)
{
    // A deletion makes no node request, so both of its progress items are finished here. While no
    // total is known, none were added for it.
    SyncIndexImpl::syncList_delete(id, syncTime);
    if (remainingItems_.load() != 0 && getItemStage()) {
        getItemStage()->doneItem();
        getItemStage()->doneItem();
    }
}

void SyncIndexFresh::requestNode(const ChannelNodeID& id, const std::string& changeType)
{
    // Checked by id alone: an add followed by an update of the same node is fetched once, as an
    // add.
    if (requestedNodes_.count(id.getValue()) > 0) {
        ZYR_WARN("SyncIndexFresh", "Duplicate sync list entry to {0} {1}.", changeType, static_cast<const NodeID&>(id));
        return;
    }
    const ChannelNodeID node(id);
    // When the server gave a total, the two progress items of this change are already on the
    // stage, hence 0; otherwise they still have to be counted, hence 2.
    startOperation(remainingItems_.load() == 0 ? 2 : 0,
                   [this, node, changeType](const boost::shared_ptr<Server>&, const boost::shared_ptr<DataStore>&) {
                       requestedNodes_.insert(node.getValue());
                       {
                           std::lock_guard<std::mutex> lock(nodesMutex_);
                           waitingNodes_.push_back(WaitingNode{node.getValue(), changeType == ENTITY_CHANGE_UPDATE});
                       }
                       startWaitingNodes();
                   });
}

// Starts waiting nodes until the limit is reached or none is left. With a limit of 4, 3 requests
// open and 5 nodes waiting, it starts one and returns; each nodeRequestEnded() then calls it again
// for the next.
void SyncIndexFresh::startWaitingNodes()
{
    for (;;) {
        std::optional<WaitingNode> next;
        std::size_t dropped = 0;
        bool cancelled = false;
        {
            std::lock_guard<std::mutex> lock(nodesMutex_);
            // Read under the lock, so that a node queued after cancel() emptied the queue is still
            // found and its operation ended here.
            cancelled = isCancelled();
            if (cancelled) {
                dropped = waitingNodes_.size();
                waitingNodes_.clear();
            } else if (waitingNodes_.empty() || nodeRequests_ >= MaxNodeRequests) {
                return;
            } else {
                next.emplace(std::move(waitingNodes_.front()));
                waitingNodes_.pop_front();
                // The place is taken under the lock and before the request is made, so two threads
                // cannot both fill the last one.
                ++nodeRequests_;
            }
        }
        if (cancelled) {
            endDroppedNodes(dropped);
            return;
        }
        try {
            makeNodeRequest(ChannelNodeID(next->id), next->update ? ENTITY_CHANGE_UPDATE : ENTITY_CHANGE_ADD);
        } catch (...) {
            // Nothing took the operation over; without this the run never ends.
            ZYR_LOG_EXCEPTION("SyncIndexFresh", "A node request of the sync could not be made");
            {
                std::lock_guard<std::mutex> lock(nodesMutex_);
                --nodeRequests_;
            }
            setFailed();
            operationFinished();
        }
    }
}

void SyncIndexFresh::makeNodeRequest(const ChannelNodeID& node, const std::string& changeType)
{
    const boost::shared_ptr<DataStore> store = getDataStore();
    const boost::shared_ptr<Server> server = store ? store->getServer() : boost::shared_ptr<Server>();
    if (!server) {
        throw std::runtime_error("the session has no server");
    }
    const RequestPtr request = server->getRequestFactory()->makeChannelNodeRequest(node);
    // The node is held in memory until its batch writes it: one file for
    // the batch, not one per node.
    const auto body = boost::make_shared<NodeBody>();
    request->addProcessor(body);
    // Its close goes to the worker pool: it only adds the node to a batch,
    // and the main worker queue is left to the downloads.
    request->setHandleCloseActionsAsync(true);
    const SyncIndexFreshPtr self = shared_from_this();
    request->getSignals().success.connect([self, changeType, body](const RequestPtr& response) {
        self->nodeReceived(response, changeType, std::move(body->text));
    });
    request->getSignals().failure.connect([self](const RequestPtr& response) { self->nodeRequestFailed(response); });
    enqueue(request, static_cast<RequestPriority>(1));
}

void SyncIndexFresh::nodeRequestEnded()
{
    {
        std::lock_guard<std::mutex> lock(nodesMutex_);
        if (nodeRequests_ > 0) {
            --nodeRequests_;
        }
    }
    startWaitingNodes();
}

void SyncIndexFresh::nodeReceived(const RequestPtr& request, const std::string& entityChangeType, std::string body)
{
    RequestScope scope(*this, request);
    // The next change's request runs while this one is applied.
    nodeRequestEnded();
    ZYR_ASSERT(entityChangeType == ENTITY_CHANGE_ADD || entityChangeType == ENTITY_CHANGE_UPDATE);
    addNodeBody(entityChangeType, std::move(body));
}

void SyncIndexFresh::nodeRequestFailed(const RequestPtr& request)
{
    RequestScope scope(*this, request);
    nodeRequestEnded();
    // The scope finishes one progress item through doneWithRequest(); with no body to apply, the
    // node's second one is finished here.
    if (getItemStage()) {
        getItemStage()->doneItem();
    }
    setFailed();
}

void SyncIndexFresh::enqueue(const RequestPtr& request, RequestPriority priority)
{
    // Registered and enqueued under one lock: a quick answer cannot remove the request before it
    // is in the set, and a cancel finds it either absent or already enqueued.
    pendingRequests_.withLock([&](std::set<RequestPtr>& pending) {
        pending.insert(request);
        request->enqueue(priority);
    });
}

void SyncIndexFresh::doneWithRequest(const RequestPtr& request)
{
    // Erasing does nothing if cancelPendingRequests() has already emptied the set.
    // operationFinished() comes last because it may end the run.
    pendingRequests_.withLock([&](std::set<RequestPtr>& pending) { pending.erase(request); });
    if (getItemStage()) {
        getItemStage()->doneItem();
    }
    operationFinished();
}

void SyncIndexFresh::cancelPendingRequests()
{
    pendingRequests_.withLock([](std::set<RequestPtr>& pending) {
        for (const RequestPtr& request : pending) {
            request->cancel();
        }
        pending.clear();
    });
}

void SyncIndexFresh::cancel()
{
    // The base class goes first so that isCancelled() holds before the queue is emptied; a node
    // request that ends meanwhile then drops the waiting nodes instead of starting them.
    SyncIndexImpl::cancel();
    std::size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(nodesMutex_);
        dropped = waitingNodes_.size();
        waitingNodes_.clear();
    }
    endDroppedNodes(dropped);
    cancelPendingRequests();
}

void SyncIndexFresh::endDroppedNodes(std::size_t count)
{
    // A change waits only while node requests or its page's handling are
    // open, and their ends close the run, never these.
    for (std::size_t i = 0; i < count; ++i) {
        operationFinished();
    }
}
