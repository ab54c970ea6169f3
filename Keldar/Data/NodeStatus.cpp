// A node's answers about its transfers, permissions, policy, warning state,
// badge and attachments. The transfer answers come from the components of
// the application's current data store, asked at each call; the policy from
// the session the node belongs to.
//
// Nodes outlive their session and the components of a data store: a display
// question asked after its server, its policy or its download queue is gone
// answers false, null or the stored value instead of throwing.

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Data/LocalDataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/SyncController.h"
#include "Keldar/Data/UploadSyncManager.h"
#include "Keldar/Interface/ItemProgressStage.h"
#include "Keldar/Server/Server.h"
#include "Keldar/ServerModelImpl/NodePolicy.h"

namespace {

// Each caller asks again instead of keeping the queue, since the data store can change or be
// absent. The returned pointer holds a share, so the queue stays usable for the rest of the call
// even if the store lets go of it.
boost::shared_ptr<DownloadQueue> currentDownloadQueue()
{
    const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
    return dataStore ? dataStore->getDownloadQueue() : boost::shared_ptr<DownloadQueue>();
}

// The manager is reached through the sync controller, so a missing store, controller or manager
// all come out as null and callers need a single check.
boost::shared_ptr<UploadSyncManager> currentUploadSyncManager()
{
    const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
    if (!dataStore) {
        return boost::shared_ptr<UploadSyncManager>();
    }
    const boost::shared_ptr<SyncController> syncController = dataStore->getSyncController();
    return syncController ? syncController->getUploadSyncManager() : boost::shared_ptr<UploadSyncManager>();
}

bool sameNode(const NodeIDPtr& transferred, const NodeID& id)
{
    // Compares the ids by value, since two pointers can hold equal ids. A null id matches no node.
    return transferred && *transferred == id;
}

} // namespace

bool Node::needsSync() const
{
    // A stored destination is enough to count as an upload, whether or not the transfer has begun.
    return isNeedsDownload() || uploadDestination_;
}

bool Node::isNeedsDownload() const
{
    // Other node types answer false here without the queue being asked.
    if (!isType<NodeIDConcreteType<NodeIDTypes::ChannelNode_type>>()) {
        return false;
    }
    const boost::shared_ptr<DownloadQueue> queue = currentDownloadQueue();
    return queue && queue->isQueued(id_);
}

bool Node::isNeedsUpload() const
{
    // Reads the node's own field and not the upload manager, so the answer stays the same when
    // there is no data store.
    return static_cast<bool>(uploadDestination_);
}

bool Node::isCurrentlyDownloading() const
{
    const boost::shared_ptr<DownloadQueue> queue = currentDownloadQueue();
    // A download counts as running while the queue has a progress object for this id, the same
    // lookup getDownloadProgress returns.
    return queue && queue->getRequestProgressFor(id_);
}

bool Node::isFailedToDownload() const
{
    const boost::shared_ptr<DownloadQueue> queue = currentDownloadQueue();
    return queue && queue->isNodeDataFailedToDownload(id_);
}

ItemProgressStagePtr Node::getDownloadProgress() const
{
    // One question, so the progress is that of this node's request even
    // when the queue moves on meanwhile.
    const boost::shared_ptr<DownloadQueue> queue = currentDownloadQueue();
    return queue ? queue->getRequestProgressFor(id_) : ItemProgressStagePtr();
}

bool Node::isCurrentlyUploading() const
{
    const boost::shared_ptr<UploadSyncManager> manager = currentUploadSyncManager();
    return manager && sameNode(manager->getCurrentUpload(), *id_);
}

ItemProgressStagePtr Node::getUploadProgress() const
{
    const boost::shared_ptr<UploadSyncManager> manager = currentUploadSyncManager();
    // The manager reports the progress of its current upload only. Without this id check a node
    // would show the progress of another node's upload.
    if (!manager || !sameNode(manager->getCurrentUpload(), *id_)) {
        return ItemProgressStagePtr();
    }
    return manager->getCurrentUploadProgress();
}

void Node::setUploadDestination(const NodeIDPtr& destination)
{
    // Assigned before the save, so the store is handed the node with its new destination. A null
    // destination clears the pending upload, and isNeedsUpload then answers false.
    uploadDestination_ = destination;
    if (isType<NodeIDConcreteType<NodeIDTypes::LocalFile_type>>()) {
        getApp()->getLocalDataStore()->saveLocalNode(getHandle());
    }
}

std::string Node::getUploadFilename() const
{
    return uploadFilename_.empty() ? title_ : uploadFilename_;
}

// For a channel node the policy overrides the stored value: with writable_ true and two-way sync
// disallowed, the answer is false. Without a policy, or for other node types, writable_ is
// returned, and an empty result means unknown.
boost::optional<bool> Node::getWritable() const
{
    if (isType<NodeIDConcreteType<NodeIDTypes::ChannelNode_type>>()) {
        if (const boost::shared_ptr<const NodePolicy> policy = getPolicy()) {
            return policy->getAllowTwoWaySync();
        }
    }
    return writable_;
}

bool Node::getWritable(bool defaultValue) const
{
    return getWritable().value_or(defaultValue);
}

boost::shared_ptr<const NodePolicy> Node::getPolicy() const
{
    // The node holds its server weakly. The locked pointer keeps the session alive until the
    // policy has been fetched.
    const boost::shared_ptr<Server> server = server_.lock();
    if (!server) {
        return boost::shared_ptr<const NodePolicy>();
    }
    return server->getSecurityPolicy()->getNodePolicy(getHandle());
}

bool Node::getShowsLockIcon() const
{
    if (!writable_) {
        return false;
    }
    const NodeID::NodeType& type = id_->getType();
    if (!type.getIsContentNode() || type.getIsBrowseNode()) {
        return false;
    }
    const boost::optional<bool> writable = getWritable();
    // An unknown answer shows no lock; only a definite false does. The policy is taken into
    // account here, as getWritable asks it first.
    return writable && !*writable;
}

int Node::getStatus() const
{
    const boost::shared_ptr<Server> server = server_.lock();
    if (!server) {
        return status_;
    }
    // While the simulation is on, every library shows the other warning.
    switch (server->getLibraryWarningSimulationStatus()) {
    // A simulated answer ignores status_ and leaves it unchanged: simulation 1 gives 2 and
    // simulation 2 gives 1, whatever is stored. With any other simulation value the stored status
    // comes back.
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return status_;
    }
}

int Node::getBadgeCount() const
{
    return badgeGetter_ ? (*badgeGetter_)(getHandle()) : 0;
}

// Attachments may hang under a separate node. When none is recorded the node's own id is returned,
// so null comes back for folders and callers can compare the result with id_.
NodeIDPtr Node::getAttachmentsNodeID() const
{
    if (isFolder()) {
        return NodeIDPtr();
    }
    const NodeIDPtr attachments = attachmentsNodeId_.get();
    return attachments ? attachments : id_;
}

NodeIDList Node::getAttachments() const
{
    NodeIDList attachments;
    for (const NodeIDPtr& child : getAllChildIDs(RegenerateSync)) {
        // Annotation backups are children too but do not count as attachments, so a node whose
        // only child is a backup has none.
        if (child && !child->isAnnotationBackup()) {
            attachments.push_back(child);
        }
    }
    return attachments;
}

bool Node::hasAttachments() const
{
    const NodeIDPtr attachmentsID = getAttachmentsNodeID();
    if (!attachmentsID) {
        return false;
    }
    // When the node holds its own attachments its children are read directly, with no lookup by
    // id. Otherwise the separate node is resolved, and one that can't be found counts as having no
    // attachments.
    if (*attachmentsID == *id_) {
        return !getAttachments().empty();
    }
    const NodePtr attachmentsNode = attachmentsID->getNode();
    return attachmentsNode && !attachmentsNode->getAttachments().empty();
}
