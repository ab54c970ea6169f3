#include "Keldar/Data/NodeChildrenManager.h"

#include "Keldar/Data/NodeFactory.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Ostrum/Time.h"

#include <utility>

NodeChildrenManager::NodeChildrenManager(NodeIDPtr nodeID)
    : nodeID_(std::move(nodeID))
{
}

NodeIDList NodeChildrenManager::getChildren(Node::RegenerateMode mode)
{
    if (mode == Node::RegenerateAsync) {
        regenerateIfExpiredAsync();
    } else if (mode == Node::RegenerateSync) {
        regenerateIfExpired();
    }
    return currentChildren();
}

NodeIDList NodeChildrenManager::currentChildren() const
{
    std::lock_guard<std::recursive_mutex> lock(childrenMutex_);
    return children_;
}

boost::optional<std::int64_t> NodeChildrenManager::staleExpiry() const
{
    const std::int64_t lastMillis = expiryMark_.load();
    const Time::SteadyTimePoint last = Time::toSteadyTimePointFromMillis(lastMillis);
    const std::int64_t expiryMillis =
        Time::toInt64Millis(NodeFactory::sharedPtr()->getChildListExpiryFor(*nodeID_, last));
    if (expiryMillis > lastMillis) {
        return expiryMillis;
    }
    return boost::none;
}

void NodeChildrenManager::regenerateIfExpired()
{
    try {
        const boost::optional<std::int64_t> expiry = staleExpiry();
        if (!expiry) {
            return;
        }
        const bool changed = updateChildren(NodeFactory::sharedPtr()->generateChildrenFor(*nodeID_));
        // The point read before the list was made, so a change reported while
        // listing makes the list stale again. Marked before the event: its
        // handlers run on other threads at once, and one that found the list
        // not yet made would ask for a pass that this one's next look finds
        // fresh, so the first list would never be announced.
        expiryMark_.store(*expiry);
        Node::sendNodeIDUpdatedChildren(nodeID_, changed);
    } catch (const NodeFactory::NoChildListerForType&) {
        // A class without listers keeps whatever list it has.
    }
}

bool NodeChildrenManager::regenerateIfExpiredAsync()
{
    try {
        if (!staleExpiry()) {
            return false;
        }
    } catch (const NodeFactory::NoChildListerForType&) {
        return false;
    }
    if (pendingRegenerations_.fetch_add(1) != 0) {
        // The pass queued or running looks again before it ends.
        return true;
    }
    const boost::shared_ptr<NodeChildrenManager> self = shared_from_this();
    WorkQueue::sharedInstance().performOnWorkerThread([self] { self->regenerateMain(); });
    return true;
}

void NodeChildrenManager::regenerateMain()
{
    std::int32_t seen = pendingRegenerations_.load();
    try {
        do {
            regenerateIfExpired();
            // On failure `seen` takes the counter's current value.
        } while (!pendingRegenerations_.compare_exchange_strong(seen, 0));
    } catch (...) {
        ZYR_LOG_EXCEPTION("NodeChildrenManager",
                          fmt::format("Background regeneration of the children of {0} failed", nodeID_));
        // Back to idle, so that the next stale request posts a new pass.
        pendingRegenerations_.store(0);
    }
}

bool NodeChildrenManager::updateChildren(const NodeIDListPtr& list)
{
    if (!list) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(childrenMutex_);
    bool differs = list->size() != children_.size();
    for (std::size_t i = 0; !differs && i < list->size(); ++i) {
        const NodeIDPtr& now = children_[i];
        const NodeIDPtr& next = (*list)[i];
        differs = static_cast<bool>(now) != static_cast<bool>(next) || (now && !(*now == *next));
    }
    if (differs) {
        children_.assign(list->begin(), list->end());
    }
    // Every list the listers produced counts as a change for the event.
    return true;
}

void NodeChildrenManager::addChild(const NodeIDPtr& child)
{
    std::lock_guard<std::recursive_mutex> lock(childrenMutex_);
    for (const NodeIDPtr& listed : children_) {
        if (listed && child && *listed == *child) {
            return;
        }
    }
    children_.push_back(child);
}

bool NodeChildrenManager::hasGeneratedChildren() const
{
    return expiryMark_.load() > 0;
}

void NodeChildrenManager::forget()
{
    std::lock_guard<std::recursive_mutex> lock(childrenMutex_);
    children_.clear();
    expiryMark_.store(0);
}
