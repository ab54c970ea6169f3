/*
 * Keeps a library's member list as the server's children plus two local sets, added and removed,
 * and merges them into a fresh list whenever it is computed. Saving writes the member changes into
 * the record and sends it; request handlers then turn the answer, failure or close into an outcome
 * that goes out through sendOutcome. A model must be owned by a shared pointer and set up by
 * postConstruct before use, because the request methods capture shared_from_this. readyToSave_ is
 * cleared when a save is sent and set again when its outcome is known, which keeps a second save
 * out meanwhile.
 */
#include "Keldar/Data/EditLibraryViewModel.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/EditLibraryEvents.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeSource/BrowseSource.h"
#include "Keldar/Generated/ServerModel/DeleteLibraryResponse.h"
#include "Keldar/Generated/ServerModel/LibraryDTO.h"
#include "Keldar/Generated/ServerModel/SaveLibraryResponse.h"
#include "Keldar/JSON/JsonProcessor.h"
#include "Keldar/Server/RequestFactory.h"
#include "Keldar/Server/Server.h"
#include "Keldar/ServerModelImpl/DeviceLibraryManagementController.h"
#include "Keldar/ServerModelImpl/DeviceUserController.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Format.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/make_shared.hpp>

#include <utility>
#include <vector>

namespace {

const char* const kEditLibraryViewModelChannel = "EditLibraryViewModel";

// Replaces the request's own error text when a delete is answered with HTTP 404; see deleteFailed.
const char* const kOutdatedServerDeleteMessage =
    "You are using an outdated version of VelmorDocs Server. Use the web interface to remove libraries.";

// A template because it serves both the ordered sets of edits and the plain member list. The
// values keep the container's order, and no entry may be null.
template <class Ids>
std::vector<std::int64_t> editLibraryValuesOf(const Ids& ids)
{
    std::vector<std::int64_t> values;
    for (const NodeIDPtr& id : ids) {
        values.push_back(id->getValue());
    }
    return values;
}

// Both good statuses count as success. The closed handlers treat every other status as a failure.
bool editLibraryIsGood(const RequestPtr& request)
{
    const Request::Status status = request->getStatus();
    return status == Request::goodResponse || status == Request::goodClosed;
}

} // namespace

EditLibraryViewModel::EditLibraryViewModel() : HasServerRef(boost::shared_ptr<Server>()) {}

EditLibraryViewModel::EditLibraryViewModel(const boost::shared_ptr<Server>& server, NodePtr actionNode,
                                           NodePtr parentNode)
    : HasServerRef(server)
    , actionNode_(std::move(actionNode))
    , parentNode_(std::move(parentNode))
{
}

// Destroying the model also disconnects the invalidation slot, because invalidation_ is a
// scoped_connection.
EditLibraryViewModel::~EditLibraryViewModel() = default;

EditLibraryViewModel::Ptr EditLibraryViewModel::newEditLibraryViewModel(const boost::shared_ptr<Server>& server,
                                                                        NodePtr actionNode, NodePtr parentNode)
{
    const Ptr model = boost::make_shared<EditLibraryViewModel>(server, std::move(actionNode), std::move(parentNode));
    // A separate step after make_shared: postConstruct uses shared_from_this, which finds no owner
    // while the constructor is still running.
    model->postConstruct();
    return model;
}

EditLibraryViewModel::Ptr EditLibraryViewModel::newCreateLibraryViewModel(const boost::shared_ptr<Server>& server)
{
    // Without an action node postConstruct starts a blank record with no first member and asks for
    // no node size.
    return newEditLibraryViewModel(server, NodePtr(), NodePtr());
}

void EditLibraryViewModel::postConstruct()
{
    // Only a library node is edited in place. Any other action node becomes the first member of a
    // new library.
    if (actionNode_ && actionNode_->getID().isBrowseLibrary()) {
        editingExisting_ = true;
        if (const boost::shared_ptr<DataStore> dataStore = getDataStore()) {
            if (const boost::shared_ptr<BrowseSource> browseSource = dataStore->getBrowseSource()) {
                library_ = browseSource->getLibraryFromBrowseNode(actionNode_->getID());
            }
        }
        if (!library_) {
            ZYR_WARN(kEditLibraryViewModelChannel, "{0}", "Couldnt find library json for editing");
            // A blank record stands in, so library_ is never null once postConstruct has run, even
            // if the browse source does not know the library.
            library_ = boost::make_shared<Library>();
        }
        // The model owns the connection, so a slot holding the model strongly would form a cycle
        // and neither would be released. Locking inside the slot keeps the model alive just for
        // the call.
        const boost::weak_ptr<EditLibraryViewModel> weak = shared_from_this();
        invalidation_ = Node::nodeInvalidatedChildren.connect([weak](NodeIDPtr id) {
            if (const Ptr self = weak.lock()) {
                self->childrenInvalidated(id);
            }
        });
    } else {
        editingExisting_ = false;
        // A new library counts as changed from the start, so its first save sends the action node
        // as a member without further edits. An existing library stays unchanged until a member is
        // added or removed.
        contentsChanged_ = true;
        library_ = boost::make_shared<Library>();
        if (actionNode_) {
            added_.insert(actionNode_->getIDPtr());
            requestNodeSize();
        }
    }
    // Fetched early, so the editor's user list is ready when shown.
    getAllUsers();
}

void EditLibraryViewModel::childrenInvalidated(const NodeIDPtr& id)
{
    // The signal is shared by all nodes, so ids other than this library's are dropped here. The
    // ids are compared by value, since the sender may hold a different pointer to an equal id.
    if (!actionNode_ || !id || !(actionNode_->getID() == *id) || !actionNode_->getID().isBrowseLibrary()) {
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(editMutex_);
        // Only the server's part is reloaded. Local additions and removals stay in their sets and
        // are merged in again when the list is next computed.
        fillServerContents();
    }
    sendOutcome([](EditLibraryViewModel& model) { model.libraryContentsUpdated(); },
                boost::make_shared<EditLibraryEvents::LibraryContentsUpdated>(library_));
}

bool EditLibraryViewModel::isEditable() const
{
    // A library being created is editable whatever its record says; an existing one follows the
    // record's own flag, and a missing record means no.
    if (!editingExisting_) {
        return true;
    }
    return library_ && library_->isThisUserCanEdit();
}

bool EditLibraryViewModel::getCanEditForcedSync() const
{
    // When the record carries an explicit forced-sync flag, that flag decides and the user must be
    // the owner as well: a non-owner gets false here even as an administrator. Only a record
    // without the flag falls through to the security policy's administrator check.
    if (library_ && library_->isThisUserCanSetForcedSyncSet()) {
        return library_->isThisUserIsOwner() && library_->isThisUserCanSetForcedSync();
    }
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        return false;
    }
    const SecurityPolicyConstPtr policy = server->getSecurityPolicy();
    return policy && policy->isUserAdmin();
}

UserListPtr EditLibraryViewModel::getAllUsers() const
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        return {};
    }
    const auto users = server->getDeviceUserController();
    return users ? users->getAllUsers() : UserListPtr();
}

void EditLibraryViewModel::clearCachedUsers() const
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        return;
    }
    if (const auto users = server->getDeviceUserController()) {
        users->clearCachedUsers();
    }
}

std::string EditLibraryViewModel::getNodeSize() const
{
    // The returned copy is made before the guard is released, so a size answer arriving on another
    // thread cannot change the text while it is read.
    std::lock_guard<std::recursive_mutex> lock(editMutex_);
    return nodeSizeText_;
}

bool EditLibraryViewModel::hasNodeSizeValue() const
{
    std::lock_guard<std::recursive_mutex> lock(editMutex_);
    return nodeSize_.has_value();
}

std::int64_t EditLibraryViewModel::getNodeSizeValueNonOpt() const
{
    std::lock_guard<std::recursive_mutex> lock(editMutex_);
    // Zero means either an unknown size or a real size of zero; hasNodeSizeValue tells the two
    // apart.
    return nodeSize_.value_or(0);
}

// Callers hold editMutex_. When the data store, browse source or child list is absent, an empty
// list is stored, so serverContents_ is never null afterwards. That empty list also counts as
// loaded, and the source is not asked again until the node's children are invalidated.
void EditLibraryViewModel::fillServerContents()
{
    NodeIDListPtr contents;
    if (actionNode_) {
        if (const boost::shared_ptr<DataStore> dataStore = getDataStore()) {
            if (const boost::shared_ptr<BrowseSource> browseSource = dataStore->getBrowseSource()) {
                contents = browseSource->listChildrenFor(actionNode_->getID());
            }
        }
    }
    serverContents_ = contents ? contents : boost::make_shared<NodeIDList>();
}

NodeIDListPtr EditLibraryViewModel::computeLibraryContents()
{
    // Callers such as addLibraryChannelNode already hold this mutex, which is why it has to be
    // recursive.
    std::lock_guard<std::recursive_mutex> lock(editMutex_);
    if (!serverContents_) {
        fillServerContents();
    }
    // A set ordered by the id comparer, so a node that is both on the server and added locally
    // appears once.
    NodeIDSet members;
    // The children of any other action node are its own contents, not members of the library being
    // created, so they are left out.
    if (actionNode_ && actionNode_->getID().isBrowseLibrary()) {
        members.insert(serverContents_->begin(), serverContents_->end());
    }
    members.insert(added_.begin(), added_.end());
    // Removals are applied last and win over both other sources. With server members 5 and 7, 9
    // added and 7 removed, the result is 5 and 9.
    for (const NodeIDPtr& id : removed_) {
        members.erase(id);
    }
    // A new list is made each time instead of changing the old one, so a list already handed to a
    // caller stays as it was.
    libraryContents_ = boost::make_shared<NodeIDList>(members.begin(), members.end());
    return libraryContents_;
}

NodeIDListPtr EditLibraryViewModel::getLibraryContents()
{
    std::lock_guard<std::recursive_mutex> lock(editMutex_);
    if (!serverContents_) {
        fillServerContents();
    }
    // This also replaces the list that removeLibraryChannelNode indexes, so an index should come
    // from the list returned most recently.
    return computeLibraryContents();
}

void EditLibraryViewModel::addLibraryChannelNode(const NodeIDPtr& id)
{
    if (!id) {
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(editMutex_);
        // An id is kept in at most one of the two sets, so adding a node that was removed earlier
        // cancels the removal. Adding it twice leaves the sets unchanged, yet listeners are still
        // told.
        added_.insert(id);
        removed_.erase(id);
        computeLibraryContents();
        contentsChanged_ = true;
    }
    sendOutcome([](EditLibraryViewModel& model) { model.libraryContentsUpdated(); },
                boost::make_shared<EditLibraryEvents::LibraryContentsUpdated>(library_));
}

void EditLibraryViewModel::removeLibraryChannelNode(int index)
{
    {
        std::lock_guard<std::recursive_mutex> lock(editMutex_);
        // The list is null until it has first been computed, and then no index is valid. An
        // ignored index returns without telling listeners.
        if (!libraryContents_ || index < 0 || static_cast<std::size_t>(index) >= libraryContents_->size()) {
            return;
        }
        // The id is copied out first, because the recomputation below replaces the list it came
        // from.
        const NodeIDPtr id = (*libraryContents_)[static_cast<std::size_t>(index)];
        removed_.insert(id);
        added_.erase(id);
        contentsChanged_ = true;
        computeLibraryContents();
    }
    sendOutcome([](EditLibraryViewModel& model) { model.libraryContentsUpdated(); },
                boost::make_shared<EditLibraryEvents::LibraryContentsUpdated>(library_));
}

void EditLibraryViewModel::requestNodeSize()
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server || !actionNode_) {
        return;
    }
    const RequestPtr request = server->getRequestFactory()->makeChannelNodeSizeRequest(actionNode_->getID());
    if (!request) {
        return;
    }
    const Ptr self = shared_from_this();
    JsonProcessor::make(request, [self](const JsonWrapperPtr& answer) { self->sizeArrived(answer); });
    request->getSignals().failure.connect([self](const RequestPtr&) { self->sizeFailed(); });
    // Enqueued last, so both handlers are in place however quickly the request ends. They hold the
    // model, which therefore outlives an editor closed in the meantime.
    request->enqueue(RequestPriority::Normal);
}

void EditLibraryViewModel::sizeArrived(const JsonWrapperPtr& answer)
{
    {
        std::lock_guard<std::recursive_mutex> lock(editMutex_);
        nodeSize_ = answer->getInt64_t("size");
        nodeSizeText_ = Format::getFormattedSize(*nodeSize_);
    }
    sendOutcome([](EditLibraryViewModel& model) { model.nodeSizeChanged(); },
                boost::make_shared<EditLibraryEvents::NodeSizeChanged>(library_));
}

// Sends the same signal as a size that arrived. The number is left alone, so after a first failed
// request hasNodeSizeValue is still false while the text is the formatter's result for -1.
void EditLibraryViewModel::sizeFailed()
{
    {
        std::lock_guard<std::recursive_mutex> lock(editMutex_);
        nodeSizeText_ = Format::getFormattedSize(-1);
    }
    sendOutcome([](EditLibraryViewModel& model) { model.nodeSizeChanged(); },
                boost::make_shared<EditLibraryEvents::NodeSizeChanged>(library_));
}

void EditLibraryViewModel::addActionNodeToLibrary(const NodePtr& library)
{
    if (!actionNode_) {
        ZYR_ERROR(kEditLibraryViewModelChannel, "{0}", "called addActioNodeToLibrary without setting actionNode");
        return;
    }
    if (!library) {
        return;
    }
    // The data already downloaded for the node serves the member once the
    // next sync lists it as a channel node.
    const NodeIDPtr parsed = NodeID::constructFromFileName(actionNode_->getID().fileName());
    const NodeIDPtr channelNode = parsed ? NodeID::makeChannelNodeID(parsed->getValue()) : NodeIDPtr();
    if (const boost::shared_ptr<DataStore> dataStore = getDataStore()) {
        const auto nodeData = dataStore->getNodeDataFactory();
        // If the file name yields no node id, or there is no factory, only this hand-over is
        // skipped; the add request below is still made.
        if (nodeData && channelNode) {
            nodeData->overwriteChannelNodeDataForNode(*channelNode, actionNode_->getIDPtr());
        }
    }
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        return;
    }
    const RequestPtr request =
        server->getRequestFactory()->makeAddNodeToLibraryRequest(library->getID(), actionNode_->getID());
    if (!request) {
        return;
    }
    const Ptr self = shared_from_this();
    // Only the close is listened to, so success and failure both pass through addClosed, which
    // reads the status and reports one outcome.
    request->getSignals().closed.connect([self](const RequestPtr& closed) { self->addClosed(closed); });
    request->enqueue(RequestPriority::Normal);
}

void EditLibraryViewModel::addClosed(const RequestPtr& request)
{
    if (editLibraryIsGood(request)) {
        // The parent may be null, and then no invalidation is sent. The sync request and the
        // outcome follow either way.
        if (parentNode_) {
            Node::sendNodeIDInvalidatedChildren(parentNode_->getIDPtr());
        }
        raiseSyncRequested();
        sendOutcome([](EditLibraryViewModel& model) { model.addNodeToLibrarySucceeded(); },
                    boost::make_shared<EditLibraryEvents::AddNodeToLibrarySuccess>(library_));
        return;
    }
    // Copied now and captured by value, because the signal is fired later on the UI thread and the
    // lambda does not hold the request.
    const std::string message = request->getErrorMessage();
    sendOutcome([message](EditLibraryViewModel& model) { model.addNodeToLibraryFailed(message); },
                boost::make_shared<EditLibraryEvents::AddNodeToLibraryFailure>(library_, message));
}

void EditLibraryViewModel::saveLibrary()
{
    const boost::shared_ptr<Server> server = getServer();
    if (!library_ || !readyToSave_ || !server) {
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(editMutex_);
        // Ensures that libraryContents_ is set before it is dereferenced below, since a save may
        // come before the list was ever shown.
        computeLibraryContents();
        // Without a member edit the id lists of the record are not touched here. Removing the last
        // member still passes, because removed_ is then not empty although the contents are; a new
        // library with no members at all sets nothing.
        if (contentsChanged_ && (!libraryContents_->empty() || !added_.empty() || !removed_.empty())) {
            // Added and removed are kept: a later save sends the same changes.
            if (server->versionIsAtLeast(3, 3, 0)) {
                // Servers from 3.3.0 on get the difference, older ones the whole resulting list.
                // With server members 5 and 7, 9 added and 7 removed, a newer server gets add 9
                // and delete 7, an older one gets 5 and 9.
                library_->setLibraryChannelNodeAddIds(editLibraryValuesOf(added_));
                library_->setLibraryChannelNodeDeleteIds(editLibraryValuesOf(removed_));
            } else {
                library_->setLibraryChannelNodeIds(editLibraryValuesOf(*libraryContents_));
            }
        }
    }
    if (const auto controller = server->getDeviceLibraryManagementController()) {
        const auto library = ServerModel::LibraryDTO::make(JsonWrapper::make(library_->getRawObjectCopy()));
        // Cleared before the request can run, because its handlers set it again. Clearing it
        // afterwards could overwrite a quick answer and block every later save.
        readyToSave_ = false;
        const Ptr self = shared_from_this();
        // This save's outcome is told once: by its answer, or else by its
        // close. Its close must not speak for a save that its outcome's
        // listeners started meanwhile.
        const auto told = boost::make_shared<std::atomic<bool>>(false);
        // Enqueued only once the closed handler is connected, so a quick
        // close cannot pass it by.
        const RequestPtr request = controller->saveLibrary(
            library,
            [self, told](const boost::shared_ptr<ServerModel::SaveLibraryResponse>& response) {
                // The exchange returns the earlier value, so only the first handler to arrive sees
                // false and goes on, even if two run at the same time.
                if (!told->exchange(true)) {
                    self->saveSucceeded(response);
                }
            },
            [self, told](const RequestPtr& failed) {
                if (!told->exchange(true)) {
                    self->saveFailed(failed);
                }
            },
            RequestPriority::Normal, false);
        if (request) {
            request->getSignals().closed.connect([self, told](const RequestPtr& closed) {
                if (!told->exchange(true)) {
                    self->saveClosed(closed);
                }
            });
            request->enqueue(RequestPriority::Normal);
        } else {
            // With no request there is no handler to set the flag again, so it is restored here.
            // No outcome is reported in this case.
            readyToSave_ = true;
        }
    }
    // Runs as soon as the save has been handed over, without waiting for its answer, and also when
    // there was no controller.
    clearCachedUsers();
}

void EditLibraryViewModel::saveSucceeded(const boost::shared_ptr<ServerModel::SaveLibraryResponse>& response)
{
    // An answered request can still carry a refusal, which is reported as a failure with the
    // server's own message.
    if (response->getSucceeded()) {
        if (const boost::shared_ptr<DataStore> dataStore = getDataStore()) {
            if (const boost::shared_ptr<BrowseSource> browseSource = dataStore->getBrowseSource()) {
                browseSource->refreshLibraries(NodeID::make(NodeClasses::BrowseLibrary, library_->getId()));
            }
        }
        raiseSyncRequested();
        const std::int64_t id = response->getId();
        // Ready before the outcome is told: its listeners may save again.
        readyToSave_ = true;
        sendOutcome([id](EditLibraryViewModel& model) { model.saveLibrarySucceeded(id); },
                    boost::make_shared<EditLibraryEvents::SaveLibrarySuccess>(library_, id));
    } else {
        const std::string message = response->getMessage();
        readyToSave_ = true;
        sendOutcome([message](EditLibraryViewModel& model) { model.saveLibraryFailed(message); },
                    boost::make_shared<EditLibraryEvents::SaveLibraryFailure>(library_, message));
    }
}

void EditLibraryViewModel::saveFailed(const RequestPtr& request)
{
    const std::string message = request->getErrorMessage();
    // Set before the outcome goes out, so a listener that reacts to the failure by saving again is
    // not turned away.
    readyToSave_ = true;
    sendOutcome([message](EditLibraryViewModel& model) { model.saveLibraryFailed(message); },
                boost::make_shared<EditLibraryEvents::SaveLibraryFailure>(library_, message));
}

void EditLibraryViewModel::saveClosed(const RequestPtr& request)
{
    // A false flag means that a save's outcome is still open. The close of a sync status change
    // also arrives here, and with no save outstanding it reports nothing.
    if (!readyToSave_) {
        if (!editLibraryIsGood(request)) {
            saveFailed(request);
        } else {
            // A good answer without a body the model could read.
            const auto response = boost::make_shared<ServerModel::SaveLibraryResponse>();
            response->setSucceeded(true);
            response->setId(0);
            saveSucceeded(response);
        }
    }
    readyToSave_ = true;
}

void EditLibraryViewModel::deleteLibrary()
{
    const boost::shared_ptr<Server> server = getServer();
    if (!library_ || !server) {
        return;
    }
    const auto controller = server->getDeviceLibraryManagementController();
    if (!controller) {
        return;
    }
    const Ptr self = shared_from_this();
    // The last argument is true here, whereas saveLibrary passes false and enqueues the request
    // itself. No closed handler is connected, so the outcome comes from these two callbacks alone.
    controller->deleteLibrary(
        library_->getId(),
        [self](const boost::shared_ptr<ServerModel::DeleteLibraryResponse>& response) {
            self->deleteSucceeded(response);
        },
        [self](const RequestPtr& failed) { self->deleteFailed(failed); }, RequestPriority::Normal, true);
}

void EditLibraryViewModel::deleteSucceeded(const boost::shared_ptr<ServerModel::DeleteLibraryResponse>& response)
{
    // As with a save, an answer may be a refusal; then no sync is requested and the server's
    // message is passed on.
    if (response->getSucceeded()) {
        sendOutcome([](EditLibraryViewModel& model) { model.deleteLibrarySucceeded(); },
                    boost::make_shared<EditLibraryEvents::DeleteLibrarySuccess>(library_));
        raiseSyncRequested();
        return;
    }
    const std::string message = response->getMessage();
    sendOutcome([message](EditLibraryViewModel& model) { model.deleteLibraryFailed(message); },
                boost::make_shared<EditLibraryEvents::DeleteLibraryFailure>(library_, message));
}

void EditLibraryViewModel::deleteFailed(const RequestPtr& request)
{
    // A 404 is taken to mean that the server does not offer the delete call, so the user is
    // pointed to the web interface instead of seeing a bare HTTP error.
    const std::string message = request->getHttpResponseCode() == Request::HTTP_STATUS_NOT_FOUND
                                    ? std::string(kOutdatedServerDeleteMessage)
                                    : request->getErrorMessage();
    sendOutcome([message](EditLibraryViewModel& model) { model.deleteLibraryFailed(message); },
                boost::make_shared<EditLibraryEvents::DeleteLibraryFailure>(library_, message));
}

void EditLibraryViewModel::changeLibrarySyncStatusTo(bool shouldSync)
{
    const boost::shared_ptr<Server> server = getServer();
    if (!library_ || !server) {
        return;
    }
    const RequestPtr request = server->getRequestFactory()->makeLibrarySyncStatusChangeRequest(library_, shouldSync);
    if (!request) {
        return;
    }
    const Ptr self = shared_from_this();
    request->getSignals().closed.connect([self](const RequestPtr& closed) { self->saveClosed(closed); });
    request->enqueue(RequestPriority::Normal);
}

void EditLibraryViewModel::raiseSyncRequested() const
{
    // Raised after a successful add, save or delete, as each of these changes what the server
    // holds.
    getApp()->raiseEvent(boost::make_shared<AppEvents::SyncRequested>(), DispatchType::WorkerThread);
}

void EditLibraryViewModel::sendOutcome(std::function<void(EditLibraryViewModel&)> fire, const EventPtr& event)
{
    // Keeps the model alive until the UI task has run. The callback gets the model as an argument,
    // so callers need not capture it. They must have released editMutex_ by now, or listeners on
    // another thread that read the model could be held up.
    const Ptr self = shared_from_this();
    WorkQueue::sharedInstance().performOnUIThread([self, fire = std::move(fire)] { fire(*self); });
    EventBus::sharedInstance().raise(event, DispatchType::WorkerThread);
}
