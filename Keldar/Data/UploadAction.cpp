#include "Keldar/Data/UploadAction.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/make_shared.hpp>

namespace {
const char* const kUploadActionChannel = "UploadAction";
}

UploadAction::UploadAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

std::string UploadAction::name() const
{
    return "Upload to\u2026";
}

std::string UploadAction::icon() const
{
    return "action_move_up";
}

void UploadAction::setDestination(boost::shared_ptr<Node> destination)
{
    destination_ = std::move(destination);
}

void UploadAction::setAncestorHash(const std::string& ancestorHash)
{
    ancestorHash_ = ancestorHash;
}

void UploadAction::setLinkBackToWorkspace(bool linkBack)
{
    linkBackToWorkspace_ = linkBack;
}

void UploadAction::execute()
{
    if (!prepare()) {
        return;
    }
    // One queue, one task at a time: documents handed over one after another
    // (the files of one paste) reach the upload queue in that order.
    const boost::shared_ptr<UploadAction> copy = boost::make_shared<UploadAction>(*this);
    WorkQueue::sharedInstance().performSequential([copy] { copy->enqueueMain(); });
}

bool UploadAction::executeNow()
{
    if (!prepare() || !enqueueMain()) {
        return false;
    }
    // The queue logs some refusals without throwing, so its item is looked
    // for: each upload is a new local node, whose item is its own.
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    const NodeIDPtr id = getNode()->getIDPtr();
    for (const boost::shared_ptr<UploadQueueItem>& item :
         dataStore ? dataStore->getUploadQueue()->getUploadItems() : std::vector<boost::shared_ptr<UploadQueueItem>>()) {
        const NodeIDPtr client = item->getClientSideNodeID();
        if (client && id && *client == *id) {
            return true;
        }
    }
    ZYR_ERROR(kUploadActionChannel, "The upload queue did not take {0}", getNode()->getTitle());
    return false;
}

bool UploadAction::prepare()
{
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    if (!dataStore) {
        ZYR_ERROR(kUploadActionChannel, "Cant upload {0} as dataStore not available", static_cast<const void*>(this));
        return false;
    }
    const NodePtr node = getNode();
    const NodeIDPtr nodeId = node->getIDPtr();
    if (linkBackToWorkspace_ && !*linkBackToWorkspace_) {
        const boost::shared_ptr<WorkspaceSource> workspaces = dataStore->getWorkspaceSource();
        const NodeIDListPtr holders = workspaces->workspacesContainingNode(nodeId);
        for (const NodeIDPtr& workspace : *holders) {
            workspaces->deleteChildNodeRecursive(workspace, nodeId, WorkspaceSource::Saver(workspaces));
        }
    }
    return true;
}

bool UploadAction::enqueueMain()
{
    try {
        ZYR_DEBUG(kUploadActionChannel, "Enqueing upload {0}", static_cast<const void*>(this));
        const boost::shared_ptr<DataStore> dataStore = getDataStore();
        if (!dataStore) {
            ZYR_ERROR(kUploadActionChannel, "Cannot enqueue upload {0} without a server data store",
                      static_cast<const void*>(this));
            return false;
        }
        const NodePtr node = getNode();
        node->setUploadDestination(destination_ ? destination_->getIDPtr() : NodeIDPtr());
        dataStore->getUploadQueue()->enqueue(node, ancestorHash_);
        if (destination_) {
            Node::sendNodeIDInvalidatedChildren(destination_->getIDPtr());
        }
        return true;
    } catch (...) {
        ZYR_LOG_EXCEPTION(kUploadActionChannel, "Unexpected exception in enqueueMain");
        return false;
    }
}
