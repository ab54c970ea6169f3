/*
 * Merges uploads that are still queued into the child lists of their target folders. addItem and
 * update fill a map from folder identity to item copies; filterChildren reads it, swapping
 * client-side ids in for known documents and inserting new files by name. A list already handed
 * out does not change with the map, so both writers also announce the change: addItem through
 * worker-pool events, update also through a synchronous signal to each affected folder.
 */
#include "Keldar/Data/NodeSource/PendingUploadListerImpl.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/StringUtil.h"

#include <boost/make_shared.hpp>

namespace {

// Both empty, or both present and the same identity.
bool pendingIDsMatch(const NodeIDPtr& a, const NodeIDPtr& b)
{
    // Settles the empty cases before either pointer is dereferenced. Two new files both lack a
    // server-side id and so agree on that half; their client-side ids then tell them apart.
    if (!a || !b) {
        return !a && !b;
    }
    return *a == *b;
}

} // namespace

PendingUploadListerImpl::PendingUploadListerImpl()
{
    registerAsChildListFilter(NodeClasses::ChannelNode);
}

void PendingUploadListerImpl::addItem(UploadQueueItem item)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    boost::shared_ptr<ItemList>& list = pending_[item.getParentNodeID()];
    // The subscript above creates an empty slot for a folder seen for the first time; it gets its
    // list here, before the loop dereferences it.
    if (!list) {
        list = boost::make_shared<ItemList>();
    }
    bool matched = false;
    for (UploadQueueItem& stored : *list) {
        if (pendingIDsMatch(stored.getServerSideNodeID(), item.getServerSideNodeID())
            && pendingIDsMatch(stored.getClientSideNodeID(), item.getClientSideNodeID())) {
            // Overwriting in place keeps the item's position, and with it the recorded order that
            // the readers rely on.
            stored = item;
            matched = true;
        }
    }
    if (!matched) {
        list->push_back(item);
    }

    const NodeIDPtr serverID = item.getServerSideNodeID();
    if (serverID) {
        const NodePtr node = NodeFactory::sharedInstance().getNode(serverID);
        if (node && node->hasChannelParent()) {
            const NodeIDPtr parentID = NodeID::makeChannelNodeID(node->getChannelParent());
            if (const NodePtr parent = parentID->getNode()) {
                EventBus::sharedInstance().raise(
                    boost::make_shared<NodeEvents::NodeInvalidatedChildren>(parent->getIDPtr()),
                    DispatchType::WorkerThread);
            }
        }
    }
    EventBus::sharedInstance().raise(boost::make_shared<NodeEvents::NodePropertiesUpdated>(serverID),
                                     DispatchType::WorkerThread);
}

void PendingUploadListerImpl::update(std::vector<boost::shared_ptr<UploadQueueItem>> items)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Taken before the map is cleared, or a folder whose last upload has just finished would not
    // be refreshed. With items in A and B before and in B and C after, the union refreshes A, B
    // and C once each.
    FolderSet folders = getParentNodeIDs();
    pending_.clear();
    for (const boost::shared_ptr<UploadQueueItem>& item : items) {
        if (item) {
            // Locks mutex_ again on this thread, which only a recursive mutex allows.
            addItem(*item);
        }
    }
    const FolderSet now = getParentNodeIDs();
    folders.insert(now.begin(), now.end());
    for (const NodeIDPtr& folder : folders) {
        if (folder) {
            folder->clearBrowseCache();
            // Listeners run inside this call. pending_ is complete by now and the folder's browse
            // cache is cleared, so one that calls filterChildren at once gets the new items.
            folder->sendInvalidatedChildren();
        }
    }
}

NodeIDListPtr PendingUploadListerImpl::pendingUploadsForNode(const NodeID& id)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto result = boost::make_shared<NodeIDList>();
    for (const auto& folder : pending_) {
        if (!folder.second) {
            continue;
        }
        // The id names a document and not a folder, so every folder's list is searched. Without a
        // match the result is an empty list, not null.
        for (const UploadQueueItem& item : *folder.second) {
            const NodeIDPtr serverID = item.getServerSideNodeID();
            if (serverID && *serverID == id) {
                result->push_back(item.getClientSideNodeID());
            }
        }
    }
    return result;
}

PendingUploadListerImpl::FolderSet PendingUploadListerImpl::getParentNodeIDs() const
{
    FolderSet folders;
    for (const auto& folder : pending_) {
        if (!folder.second) {
            continue;
        }
        for (const UploadQueueItem& item : *folder.second) {
            folders.insert(item.getParentNodeID());
        }
    }
    return folders;
}

NodeIDListPtr PendingUploadListerImpl::filterChildren(NodeIDPtr parent, const NodeIDList& children)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto found = pending_.find(parent);
    if (found == pending_.end() || !found->second) {
        return boost::make_shared<NodeIDList>(children);
    }

    std::map<NodeIDPtr, NodeIDPtr, NodeIDPtrComparer> replacements;
    std::map<std::string, NodeIDPtr> newFiles;
    for (const UploadQueueItem& item : *found->second) {
        if (const NodeIDPtr serverID = item.getServerSideNodeID()) {
            // For several pending versions of one document the one recorded last wins, as it does
            // below for new files whose names differ only in case.
            replacements[serverID] = item.getClientSideNodeID();
        } else {
            newFiles[StringUtil::toUpper(item.getName())] = item.getClientSideNodeID();
        }
    }

    auto result = boost::make_shared<NodeIDList>();
    for (const NodeIDPtr& child : children) {
        bool takenByNewFile = false;
        // Nodes are looked up only while new files remain to be placed, so a folder with nothing
        // but new versions needs no look-ups here.
        if (!newFiles.empty()) {
            const NodePtr node = NodeFactory::sharedInstance().getNode(child);
            if (node && node->isFile()) {
                const std::string title = StringUtil::toUpper(node->getTitle());
                // A merge that counts on the file children arriving in title order. With new files
                // B and D and children A, C and D, A stays first, new B goes in before C, and new
                // D takes the place of the listed D.
                while (!newFiles.empty()) {
                    const auto first = newFiles.begin();
                    if (title < first->first) {
                        break;
                    }
                    result->push_back(first->second);
                    if (first->first == title) {
                        takenByNewFile = true;
                    }
                    newFiles.erase(first);
                }
            }
        }
        // Checked before takenByNewFile, so a child with a pending version still shows that
        // version when a new file of the same title was placed just ahead of it.
        const auto replacement = replacements.find(child);
        if (replacement != replacements.end()) {
            result->push_back(replacement->second);
        } else if (!takenByNewFile) {
            result->push_back(child);
        }
    }
    // What is left sorts after the last file title met, or the folder listed no files; the map
    // yields it in name order.
    for (const auto& left : newFiles) {
        result->push_back(left.second);
    }
    return result;
}
