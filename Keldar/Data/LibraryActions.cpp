// The library node actions: adding to and removing from a library on the
// server, the device sync switch, and the browse tree's two entries.

#include "Keldar/Data/AddToLibraryAction.h"
#include "Keldar/Data/BrowseNodeManageAction.h"
#include "Keldar/Data/BrowseNodeSyncAction.h"
#include "Keldar/Data/RemoveFromLibraryAction.h"
#include "Keldar/Data/SyncLibraryAction.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/SyncLibraries.h"
#include "Keldar/Data/SyncController.h"
#include "Keldar/ServerModelImpl/DeviceLibraryManagementController.h"
#include "Keldar/Server/Request.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Keldar/Workflow/ViewEvents.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/make_shared.hpp>

namespace {

// The error dialog of a failed remove. Shown from the worker pool: the
// dialog waits for the user, and the thread that delivers request signals
// must go on closing other requests meanwhile.
void showLibraryRemoveError(const std::string& message)
{
    WorkQueue::sharedInstance().performOnWorkerThread([message] {
        getApp()->showDialog(true, message, "Error", Dialogs::DialogButtons::OK, Dialogs::DialogStyle::Error);
    });
}

} // namespace

AddToLibraryAction::AddToLibraryAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void AddToLibraryAction::execute()
{
    if (addingToNewLibrary()) {
        EventBus::sharedInstance().raise(boost::make_shared<ViewEvents::CreateNewLibrary>(getNode()),
                                         DispatchType::WorkerThread);
        return;
    }
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        return;
    }
    const auto body = ServerModel::AddNodeToLibraryRequest::make();
    body->setLibraryId(targetLibrary_);
    body->setChannelNodeId(getNode()->getID().getValue());
    const auto controller = server->getDeviceLibraryManagementController();
    const RequestPtr request = controller ? controller->makeRequestForAddNodeToLibrary(body) : RequestPtr();
    if (!request) {
        return;
    }
    const long long libraryId = targetLibrary_;
    request->getSignals().closed.connect([server, libraryId](const RequestPtr&) {
        const boost::shared_ptr<DataStore> dataStore = server->getDataStore();
        if (!dataStore) {
            return;
        }
        dataStore->getSyncLibraries()->invalidateLibrary(libraryId);
        dataStore->getSyncController()->syncRequested(false);
    });
    request->enqueue(RequestPriority::Normal);
}

std::string AddToLibraryAction::name() const
{
    return "Add to Library";
}

std::string AddToLibraryAction::icon() const
{
    return "action_move_up";
}

RemoveFromLibraryAction::RemoveFromLibraryAction(boost::shared_ptr<Node> node, long long libraryId)
    : NodeAction(std::move(node)), libraryId_(libraryId)
{
}

void RemoveFromLibraryAction::execute()
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        return;
    }
    const NodePtr node = getNode();
    const auto body = ServerModel::RemoveNodeFromLibraryRequest::make();
    body->setLibraryId(libraryId_);
    body->setChannelNodeId(node->getID().getValue());
    const long long libraryId = libraryId_;
    const auto controller = server->getDeviceLibraryManagementController();
    if (!controller) {
        return;
    }
    controller->removeNodeFromLibrary(
        body,
        [server, libraryId, node](const boost::shared_ptr<ServerModel::RemoveNodeFromLibraryResponse>& response) {
            if (!response || !response->hasSucceeded() || !response->getSucceeded()) {
                showLibraryRemoveError(response && response->hasMessage() ? response->getMessage()
                                                                          : "Unable to remove item from library.");
                return;
            }
            const boost::shared_ptr<DataStore> dataStore = server->getDataStore();
            if (!dataStore) {
                return;
            }
            dataStore->getSyncLibraries()->invalidateLibrary(libraryId);
            // One worker task, so the sync is asked for before the node is
            // announced gone: two posts to the pool may run in either order.
            const NodeIDPtr removed = node->getIDPtr();
            WorkQueue::sharedInstance().performOnWorkerThread([removed] {
                getApp()->raiseEvent(boost::make_shared<AppEvents::SyncRequested>(), DispatchType::Now);
                getApp()->raiseEvent(boost::make_shared<NodeEvents::NodeDeleted>(removed), DispatchType::Now);
            });
        },
        [](const RequestPtr&) { showLibraryRemoveError("There was a problem connecting to the server."); },
        RequestPriority::Normal, true);
}

std::string RemoveFromLibraryAction::name() const
{
    return "Remove from Library";
}

std::string RemoveFromLibraryAction::icon() const
{
    return "action_close";
}

SyncLibraryAction::SyncLibraryAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void SyncLibraryAction::execute()
{
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    const NodePtr node = getNode();
    if (!dataStore || !node) {
        return;
    }
    if (const boost::shared_ptr<SyncLibraries> libraries = dataStore->getSyncLibraries()) {
        libraries->setSyncLibraryToDevice(node->getID().getValue(), syncLibrary_);
    }
}

std::string SyncLibraryAction::name() const
{
    return "Sync Library to Device";
}

std::string SyncLibraryAction::icon() const
{
    return std::string();
}

BrowseNodeSyncAction::BrowseNodeSyncAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void BrowseNodeSyncAction::execute() {}

std::string BrowseNodeSyncAction::name() const
{
    return "Add To My Device";
}

std::string BrowseNodeSyncAction::icon() const
{
    return std::string();
}

BrowseNodeManageAction::BrowseNodeManageAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void BrowseNodeManageAction::execute() {}

std::string BrowseNodeManageAction::name() const
{
    return "Manage";
}

std::string BrowseNodeManageAction::icon() const
{
    return std::string();
}
