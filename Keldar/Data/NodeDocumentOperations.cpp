// The node as the handle through which documents change: adding a dropped
// file, uploading edited data, moving a failed upload, and the check-out
// operations. The node only decides which component does what, in which
// order and with which arguments; the local document store, the current
// data store's components and the upload and add-to-workspace actions do
// the work, and their exceptions reach the caller.

#include "Keldar/Application.h"
#include "Keldar/Data/AddToWorkspaceAction.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/EditableDocument.h"
#include "Keldar/Data/LocalDataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Data/PdfAttachmentSource.h"
#include "Keldar/Data/UploadAction.h"
#include "Keldar/Server/EditingManager.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/make_shared.hpp>

namespace {

using LocalFileID = NodeIDConcreteType<NodeIDTypes::LocalFile_type>;
using WorkspaceID = NodeIDConcreteType<NodeIDTypes::Workspace_type>;
using WorkspaceFolderID = NodeIDConcreteType<NodeIDTypes::WorkspaceFolder_type>;

bool isWorkspaceOrFolderID(const NodeID& id)
{
    return id.getType() == WorkspaceID::type() || id.getType() == WorkspaceFolderID::type();
}

// Queues the upload of a local node into the folder through the current
// server, never linked back to a workspace. False when there is no data
// store whose upload queue could take it (the action logs that itself); with
// `now`, also when the queue did not take it, queued on this thread.
bool upload(const NodePtr& node, const NodePtr& destination, const boost::optional<std::string>& ancestorHash,
            bool now = false)
{
    const boost::shared_ptr<UploadAction> action = ActionMaker<UploadAction>::make(node);
    action->setServer(getApp()->getServer());
    if (ancestorHash) {
        action->setAncestorHash(*ancestorHash);
    }
    action->setDestination(destination);
    action->setLinkBackToWorkspace(false);
    if (now) {
        return action->executeNow();
    }
    const bool queueable = static_cast<bool>(action->getDataStore());
    action->execute();
    return queueable;
}

// The current data store; without one the check-out operation is logged as
// unable to run.
boost::shared_ptr<DataStore> dataStoreForEditing(const Node& node)
{
    const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
    if (!dataStore) {
        ZYR_ERROR("Node", "Data Store was not available {0}", node);
    }
    return dataStore;
}

} // namespace

bool Node::addFile(const std::string& path, bool move)
{
    const boost::shared_ptr<LocalDataStore> localStore = getApp()->getLocalDataStore();
    const NodePtr newNode = move ? localStore->moveFileIntoLocalStore(path) : localStore->copyFileIntoLocalStore(path);
    if (!newNode) {
        ZYR_ERROR("Node", "Could not save new document to {0} - Failure writing new node to disk", *this);
        return false;
    }
    if (!isWorkspaceOrWorkspaceFolder()) {
        return upload(newNode, getHandle(), boost::none);
    }
    const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
    if (!dataStore) {
        ZYR_ERROR("Node", "Could not save new document {0} to {1} - Data Store Unavailable", newNode, *this);
        return false;
    }
    const boost::shared_ptr<WorkspaceSource> workspaces = dataStore->getWorkspaceSource();
    if (!workspaces) {
        ZYR_ERROR("Node", "Could not save new document {0} to {1} - Could not access workspace data", newNode, *this);
        return false;
    }
    const WorkspaceSource::Saver saver(workspaces);
    workspaces->addChildNode(getIDPtr(), newNode->getIDPtr(), saver);
    return true;
}

bool Node::uploadNodeData(const std::string& path, bool move, const std::string& ancestorHash, bool waitForQueue)
{
    if (isPdfAttachmentNode()) {
        const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
        if (dataStore) {
            dataStore->getPdfAttachmentSource()->uploadPdfAttachment(getIDPtr(), path);
        }
        return static_cast<bool>(dataStore);
    }
    const boost::shared_ptr<LocalDataStore> localStore = getApp()->getLocalDataStore();
    const boost::shared_ptr<WorkspaceSource> workspaces = getApp()->getDataStore()->getWorkspaceSource();
    const NodePtr newNode = move ? localStore->moveFileIntoLocalStore(path, contentType_)
                                 : localStore->copyFileIntoLocalStore(path, contentType_);
    if (!newNode) {
        // Nothing to record an ancestor on or to send.
        ZYR_ERROR("Node", "Could not save new document to {0} - Failure writing new node to disk", *this);
        return false;
    }

    // Decided before the ancestor changes anything.
    const bool localFile = isType<LocalFileID>();
    const bool localWithSource = localFile && sourceId_;
    const bool toWorkspace = uploadDestination_ && isWorkspaceOrFolderID(*uploadDestination_);
    const bool inWorkspace = !uploadDestination_ && !workspaces->workspacesContainingNode(getIDPtr())->empty();

    const NodePtr ancestor = localWithSource ? sourceId_->getNode() : getHandle();
    localStore->setAncestorForNode(newNode, ancestor);

    if (localFile && inWorkspace) {
        const WorkspaceSource::Saver saver(workspaces);
        workspaces->replaceNode(getIDPtr(), newNode->getIDPtr(), saver);
        return true;
    }
    if (localFile && toWorkspace) {
        const WorkspaceSource::Saver saver(workspaces);
        workspaces->addChildNode(uploadDestination_, newNode->getIDPtr(), saver);
        return true;
    }
    NodePtr destination;
    if (uploadDestination_) {
        destination = uploadDestination_->getNode();
    } else if (channelParent_) {
        destination = getChannelParentNode();
    } else {
        // Nowhere to send it: the new local copy stays in the local store.
        ZYR_ERROR("Node", "Not uploading new data of {0}: it has neither an upload destination nor a parent folder; "
                          "the new local copy {1} is kept",
                  *this, newNode);
        return false;
    }
    return upload(newNode, destination, ancestorHash, waitForQueue);
}

void Node::uploadMovedNode(const NodePtr& movedNode)
{
    if (isType<WorkspaceID>() || isType<WorkspaceFolderID>()) {
        const boost::shared_ptr<AddToWorkspaceAction> action = ActionMaker<AddToWorkspaceAction>::make(movedNode);
        action->setServer(getApp()->getServer());
        action->setWorkspace(getHandle());
        action->execute();
        return;
    }
    upload(movedNode, getHandle(), boost::none);
}

boost::shared_ptr<EditableDocument> Node::checkoutEditableDocument(bool refresh, const std::string& oldPath)
{
    const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
    if (!dataStore) {
        return boost::shared_ptr<EditableDocument>();
    }
    return dataStore->getEditingManager()->checkoutDocument(getHandle(), refresh, oldPath);
}

std::string Node::checkoutFileForEdit(bool refresh, const std::string& oldPath)
{
    const boost::shared_ptr<EditableDocument> document = checkoutEditableDocument(refresh, oldPath);
    return document ? document->getFilePath() : std::string();
}

void Node::checkoutEditableDocumentAsync(bool refresh, const std::string& oldPath)
{
    // The task's guard logs an exception; then no event is raised.
    const NodePtr node = getHandle();
    WorkQueue::sharedInstance().performOnWorkerThread([node, refresh, oldPath] {
        const boost::shared_ptr<EditableDocument> document = node->checkoutEditableDocument(refresh, oldPath);
        EventBus::sharedInstance().raise(boost::make_shared<NodeEvents::NodeCheckedout>(node->getIDPtr(), document),
                                         DispatchType::WorkerThread);
    });
}

bool Node::isFileAlreadyCheckedOut()
{
    const boost::shared_ptr<DataStore> dataStore = dataStoreForEditing(*this);
    return dataStore && dataStore->getEditingManager()->isDocumentCheckedOut(getHandle());
}

bool Node::isFileModified()
{
    const boost::shared_ptr<DataStore> dataStore = dataStoreForEditing(*this);
    return dataStore && dataStore->getEditingManager()->isDocumentModified(getHandle());
}

void Node::notifyDocumentClosed()
{
    const boost::shared_ptr<DataStore> dataStore = dataStoreForEditing(*this);
    if (!dataStore || !dataStore->getEditingManager()->isDocumentCheckedOut(getHandle())) {
        return;
    }
    // Hands back the existing document; nothing is copied again.
    checkoutEditableDocument(false, std::string())->notifyDocumentClosed();
}

void Node::cleanupFile()
{
    if (const boost::shared_ptr<DataStore> dataStore = dataStoreForEditing(*this)) {
        dataStore->getEditingManager()->cleanupDocument(getIDPtr());
    }
}
