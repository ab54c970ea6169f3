/*
 * Manages the plain file copy behind one pasteboard item and ends it when the node is deleted.
 * offer reads the policy and, when it first allows external data, subscribes to the deletion
 * event. copyFile makes the copy on demand, and nodeDeleted drops it and sets a flag that stops
 * copyFile from making another.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemPasteboardHolder.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"

#include "Keldar/Data/Node.h"
#include "Keldar/ServerModelImpl/NodePolicy.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/iOSImpl/EventBusIOS.h"
#include "Pontrel/ModelExtensions/NodeItem.h"

NodeItemPasteboardHolder::NodeItemPasteboardHolder(std::shared_ptr<Pontrel::NodeItem> item, bool cut,
                                                   bool usePromises)
    : item_(std::move(item)), cut_(cut), usePromises_(usePromises)
{
}

NodeItemPasteboardHolder::~NodeItemPasteboardHolder()
{
    if (subscribed_) {
        EventBusIOS::sharedInstance().unsubscribe(this);
    }
}

bool NodeItemPasteboardHolder::invalidateExternal() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return invalidateExternal_;
}

NodeItemPasteboardHolder::Offer NodeItemPasteboardHolder::offer()
{
    Offer offer;
    const NodePtr node = item_ ? NodeItemCore2::nodePtr(*item_) : NodePtr();
    const boost::shared_ptr<const NodePolicy> policy = node ? node->getPolicy() : nullptr;
    if (!policy) {
        return offer;
    }
    offer.external = policy->getAllowOpenIn() && item_->isFile();
    offer.internal = policy->getAllowCopyAction() || policy->getAllowMoveAction();
    if (offer.external && !subscribed_) {
        // Set once, so repeated calls to offer subscribe a single time. shared_from_this throws
        // unless a boost::shared_ptr already owns the holder.
        subscribed_ = true;
        EventBusIOS::sharedInstance().subscribeToEventsAboutObject(
            typeid(NodeEvents::NodeDeleted), static_cast<std::uint64_t>(node->getID().getHashCode()),
            shared_from_this(), &NodeItemPasteboardHolder::nodeDeleted, true, false);
    }
    return offer;
}

TemporaryNonsecureFilePtr NodeItemPasteboardHolder::copyFile()
{
    // Held while the file is being made: two callers cannot make two copies, and a deletion
    // arriving meanwhile waits, then takes the new copy away.
    std::lock_guard<std::mutex> lock(mutex_);
    if (invalidateExternal_) {
        return {};
    }
    // A failed attempt leaves copyFile_ empty, so the next call tries again.
    if (!copyFile_ && item_) {
        copyFile_ = NodeItemCore2::temporaryFileForPreview(*item_);
        if (!copyFile_) {
            ZYR_WARN("NodeItemPasteboardHolder",
                     "Tried to obtain reference to file data for NodeItem {0} - nothing was sent to the pasteboard.",
                     item_->description());
        }
    }
    return copyFile_;
}

void NodeItemPasteboardHolder::nodeDeleted(const boost::shared_ptr<NodeEvents::NodeDeleted>&)
{
    TemporaryNonsecureFilePtr released;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Flag and swap share one locked block; otherwise copyFile could find the copy gone with
        // the flag still clear and make a new one.
        invalidateExternal_ = true;
        released.swap(copyFile_);
    }
    // The copy is deleted here, outside the lock.
}
