// A node item kept in step with its node: the six node events about the
// item's own node, the browse flags, the update decision and navigation.

#include "Pontrel/ModelExtensions/NodeItem.h"

#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Events_app.h"
#include "Pontrel/generated/Wrappers/Events_nodes.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Sequences.h"

#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Util/Log.h"

#include <utility>

namespace Pontrel {

namespace {

bool browseSourceIsListing(const std::shared_ptr<NodeID>& id)
{
    const std::shared_ptr<DataStore> store = getDataStore();
    const std::shared_ptr<BrowseSource> source = store ? store->getBrowseSource() : nullptr;
    return id && source && source->isListing(id);
}

} // namespace

bool NodeItem::awaitsItsListing()
{
    // A failed browse shows its message instead; a node that cannot be had
    // has no listing to wait for.
    if (!isBrowseNode() || browseRequestFailed_.load()) {
        return false;
    }
    const std::shared_ptr<Node> current = node();
    if (!current) {
        return false;
    }
    if (!current->hasGeneratedChildren() || browseSourceIsListing(nodeID())) {
        return true;
    }
    // The node has rows this item's list has yet to take: the update that
    // brings them is on its way. A filtered list would never take them.
    if (filterToShowsInMenu() && !showsInMenu()) {
        return false;
    }
    if (const std::optional<List> mine = rawChildren_.valueIfMade(); mine && !mine->empty()) {
        return false;
    }
    const std::shared_ptr<NodeIDList> ids = current->getAllChildIDs(RegenerateMode::NoRegenerate);
    return ids && ids->size() > 0;
}

void NodeItem::subscribeToEvents()
{
    // One exchange: two threads cannot both find the item unsubscribed.
    if (subscribedToChildrenEvent_.exchange(true)) {
        return;
    }
    const std::shared_ptr<NodeID> id = nodeID();
    if (!id) {
        return;
    }
    const std::shared_ptr<BridgeEventBus> bus = getApp()->eventBus;
    const Halvik::WeakRef<NodeItem> weak(weak_from_this());

    subscriptions_.subscribeAboutObject(bus->nodeInvalidatedChildren(), id,
                                        [weak](const std::shared_ptr<NodeInvalidatedChildren>& event) {
                                            if (const auto self = weak.value()) {
                                                self->onNodeInvalidatedChildren(event);
                                            }
                                        });
    subscriptions_.subscribeAboutObject(bus->nodeUpdatedChildren(), id,
                                        [weak](const std::shared_ptr<NodeUpdatedChildren>& event) {
                                            if (const auto self = weak.value()) {
                                                Halvik::Log::trace([&] { return self->description(); });
                                                if (self->eventIsForUs(event)) {
                                                    self->nodeUpdateUI();
                                                }
                                            }
                                        });
    subscriptions_.subscribeAboutObject(bus->nodePropertiesUpdated(), id,
                                        [weak](const std::shared_ptr<NodePropertiesUpdated>& event) {
                                            if (const auto self = weak.value(); self && self->eventIsForUs(event)) {
                                                self->invalidateSelf();
                                            }
                                        });
    subscriptions_.subscribeAboutObject(bus->nodeBrowseRequestStarting(), id,
                                        [weak](const std::shared_ptr<NodeBrowseRequestStarting>& event) {
                                            if (const auto self = weak.value()) {
                                                self->onBrowseStarting(event);
                                            }
                                        });
    subscriptions_.subscribeAboutObject(bus->nodeBrowseRequestFinished(), id,
                                        [weak](const std::shared_ptr<NodeBrowseRequestFinished>& event) {
                                            if (const auto self = weak.value()) {
                                                self->onBrowseFinished(event);
                                            }
                                        });
    subscriptions_.subscribeAboutObject(bus->nodeBrowseRequestFailed(), id,
                                        [weak](const std::shared_ptr<NodeBrowseRequestFailed>& event) {
                                            if (const auto self = weak.value()) {
                                                self->onNodeBrowseRequestFailed(event);
                                            }
                                        });
}

bool NodeItem::eventIsForUs(const std::shared_ptr<NodeEvent>& event) const
{
    const std::shared_ptr<NodeID> about = event ? event->getID() : nullptr;
    if (!about || about->ptr == NULLPTR) {
        return false;
    }
    const std::shared_ptr<NodeID> mine = nodeID();
    return mine && about->equals(mine);
}

bool NodeItem::isObserved() const
{
    return delegate() != nullptr || childrenUpdated->subscriberCount() > 0;
}

void NodeItem::onNodeInvalidatedChildren(const std::shared_ptr<NodeInvalidatedChildren>& event)
{
    Halvik::Log::trace([this] { return description(); });
    if (!eventIsForUs(event)) {
        return;
    }
    if (isObserved()) {
        // The core's NodeUpdatedChildren brings the new list; the cached one stays.
        if (const std::shared_ptr<Node> current = node()) {
            current->regenerateChildrenIfExpiredAsync();
            return;
        }
    }
    rawChildren_.reset();
}

void NodeItem::onBrowseStarting(const std::shared_ptr<NodeEvent>& event)
{
    if (!eventIsForUs(event)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(browseEventsMutex_);
        // The late Starting of a browse already finished or failed: the
        // core says whether another one runs. After a failure alone its
        // Finished is still to come.
        const bool finished = std::exchange(finishedFirst_, false);
        const bool failed = std::exchange(failedFirst_, false);
        if ((finished || failed) && !browseSourceIsListing(nodeID())) {
            finishOwed_ = !finished;
            return;
        }
        finishOwed_ = true;
        // Under the lock: the handlers run on several threads, and a flag
        // stored after the lock could land after this browse's own Finished,
        // leaving the item loading for good with no regeneration to come.
        browseIsRunning_.store(true);
        browseRequestFailed_.store(false);
    }
    nodeUpdateUI();
}

void NodeItem::onBrowseFinished(const std::shared_ptr<NodeEvent>& event)
{
    if (!eventIsForUs(event)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(browseEventsMutex_);
        finishedFirst_ = !std::exchange(finishOwed_, false);
        browseIsRunning_.store(false);
    }
    if (!browseRequestFailed_.load()) {
        nodeUpdateUI();
    }
}

void NodeItem::nodeUpdateUI()
{
    Halvik::Log::trace([this] { return description(); });
    const std::shared_ptr<NodeItem> self = shared_from_this();
    const bool observed = isObserved();
    // While a browse runs its Finished regenerates. A regeneration under way
    // is waited for instead: it may have read the list before the change
    // that brought this call.
    if (browseIsRunning_.load() && observed) {
        Halvik::runOnMain([self] { self->callDelegateChildrenUpdated(); });
        return;
    }
    if (!observed) {
        rawChildren_.reset();
        return;
    }
    std::lock_guard<std::mutex> serial(regenerationMutex_);
    const std::uint64_t releasesThen = releases();
    std::optional<List> current = postedList();
    if (!current) {
        current = rawChildren_.valueIfMade();
    }
    // Released and not listed since: the next reader lists it. Made here,
    // by a notice that found the item still watched as its view went, the
    // list and the item would hold each other for good.
    if (!current && releasesThen > 0) {
        Halvik::runOnMain([self] { self->callDelegateChildrenUpdated(); });
        return;
    }
    if (!current) {
        current = rawChildren_.value();
    }
    std::optional<List> fresh = generateChildren(filterToShowsInMenu(), current);
    if (!fresh) {
        Halvik::Log::debug([this] {
            const auto id = nodeID();
            return "nodeUpdateUI for nodeID: " + (id ? id->toString() : std::string("(none)"))
                   + " , not informing delegate as nothing has changed";
        });
        return;
    }
    // Object identity: another item for the same node is a change.
    if (current && !fresh->empty() && *current == *fresh) {
        return;
    }
    Halvik::Log::trace(
        [&] { return "Updating " + description() + " with " + std::to_string(fresh->size()) + " children"; });
    const std::optional<std::uint64_t> number = post(*fresh, releasesThen);
    Halvik::runOnMain([self, fresh = std::move(*fresh), number, releasesThen]() mutable {
        // Released since this regeneration began: the change is still
        // announced, and whoever reads the children now lists them anew.
        if (number && !self->releasedSince(releasesThen)) {
            self->rawChildren_.setValue(std::move(fresh));
            self->stored(*number);
        }
        self->callDelegateChildrenUpdated();
    });
}

bool NodeItem::hasChildList()
{
    return postedList().has_value()
           || rawChildren_.valueIfMade().has_value();
}

std::optional<NodeItem::List> NodeItem::postedList()
{
    std::lock_guard<std::mutex> lock(postedMutex_);
    return posted_;
}

std::optional<std::uint64_t> NodeItem::post(const List& list, std::uint64_t releasesThen)
{
    std::lock_guard<std::mutex> lock(postedMutex_);
    // Released while it was made: kept here, nothing would ever take the
    // list back, and its items would outlive their release.
    if (releases_ != releasesThen) {
        return std::nullopt;
    }
    posted_ = list;
    return ++postedCount_;
}

std::uint64_t NodeItem::releases()
{
    std::lock_guard<std::mutex> lock(postedMutex_);
    return releases_;
}

bool NodeItem::releasedSince(std::uint64_t releasesThen)
{
    return releases() != releasesThen;
}

void NodeItem::stored(std::uint64_t number)
{
    // Only the last one posted: a later one's list is still to be stored.
    std::lock_guard<std::mutex> lock(postedMutex_);
    if (number == postedCount_) {
        posted_.reset();
    }
}

void NodeItem::callDelegateChildrenUpdated()
{
    const std::shared_ptr<NodeItem> self = shared_from_this();
    if (const std::shared_ptr<NodeItemDelegate> delegate = getWeakDelegate()) {
        Halvik::Log::trace([this] { return "Calling delegate.childrenUpdated(" + description() + ")"; });
        delegate->childrenUpdated(self);
    }
    childrenUpdated->dispatch(self);
}

void NodeItem::invalidateSelf()
{
    Halvik::Log::trace([this] { return description(); });
    const std::shared_ptr<Node> fresh = fetchNode();
    if (!fresh) {
        return;
    }
    node_.setValue(fresh);
    // Only a list already made is made again: for a folder never listed the
    // core's regeneration is a first browse, and the next read lists it anyway.
    if (hasChildList()) {
        fresh->regenerateChildren();
    }
    Halvik::runOnMain([self = shared_from_this()] {
        if (const std::shared_ptr<NodeItemDelegate> delegate = self->getWeakDelegate()) {
            delegate->myselfUpdated(self);
        }
        self->myselfUpdated->dispatch(self);
    });
}

void NodeItem::onNodeBrowseRequestFailed(const std::shared_ptr<NodeBrowseRequestFailed>& event)
{
    if (!eventIsForUs(event)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(browseEventsMutex_);
        if (!finishOwed_) {
            failedFirst_ = true;
        }
        browseIsRunning_.store(false);
        browseRequestFailed_.store(true);
    }
    if (!getWeakDelegate()) {
        return;
    }
    Halvik::runOnMain([self = shared_from_this(), message = event->getErrorMessage()] {
        if (const std::shared_ptr<NodeItemDelegate> delegate = self->getWeakDelegate()) {
            delegate->browseFailed(self, message);
        }
    });
}

void NodeItem::raiseNavigatePathToMe()
{
    const std::shared_ptr<NodeID> id = nodeID();
    if (!id) {
        return;
    }
    const std::shared_ptr<NodeIDList> path = NodeIDList::make();
    if (!path) {
        return;
    }
    path->push_back(id);
    if (const std::shared_ptr<NavigatePath> event = NavigatePath::make(path, 0)) {
        getApp()->eventBus->navigatePath()->dispatch(event);
    }
}

} // namespace Pontrel
