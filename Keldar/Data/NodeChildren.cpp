// The children operations and the child-list notifications of Node.

#include "Keldar/Data/Node.h"

#include "Keldar/Data/NodeChildrenManager.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/EventBus.h"

#include <boost/make_shared.hpp>

namespace {

// Keeps the list's order and drops empty entries before the test, which takes a reference.
NodeIDList entriesWhere(const NodeIDList& list, const std::function<bool(const NodeID&)>& test)
{
    NodeIDList result;
    for (const NodeIDPtr& id : list) {
        if (id && test(*id)) {
            result.push_back(id);
        }
    }
    return result;
}

} // namespace

// Carries only the identity, so the children manager can announce a new list without holding the
// Node.
void Node::sendNodeIDUpdatedChildren(const NodeIDPtr& id, bool changed)
{
    EventBus::sharedInstance().raise(boost::make_shared<NodeEvents::NodeUpdatedChildren>(id, changed),
                                     DispatchType::WorkerThread);
}

void Node::sendNodeInvalidatedChildren()
{
    sendNodeIDInvalidatedChildren(getIDPtr());
}

void Node::sendNodePropertiesUpdated()
{
    sendNodeIDPropertiesUpdated(getIDPtr());
}

void Node::sendNodeUpdatedChildren(bool changed)
{
    sendNodeIDUpdatedChildren(getIDPtr(), changed);
}

NodeIDList Node::getAllChildIDs(RegenerateMode mode) const
{
    // The list comes back by value, so callers walk it without the children lock. RegenerateSync
    // first relists a stale list on the calling thread; RegenerateAsync leaves that to a worker
    // and returns the present list.
    const boost::shared_ptr<NodeChildrenManager> manager = childrenManager_.get();
    return manager ? manager->getChildren(mode) : NodeIDList();
}

bool Node::hasGeneratedChildren() const
{
    // Looks only at the manager's mark and starts no listing; a list generated as empty still
    // counts.
    const boost::shared_ptr<NodeChildrenManager> manager = childrenManager_.get();
    return manager && manager->hasGeneratedChildren();
}

bool Node::hasChildren() const
{
    return !getAllChildIDs(RegenerateSync).empty();
}

NodePtr Node::findFirstChildWith(const std::function<bool(const NodePtr&)>& predicate)
{
    for (const NodeIDPtr& id : getAllChildIDs(RegenerateSync)) {
        if (!id) {
            continue;
        }
        // Children are resolved one by one, so none after the first match is looked up; an
        // identity that yields no node is passed over.
        const NodePtr child = id->getNode();
        if (child && predicate(child)) {
            return child;
        }
    }
    return NodePtr();
}

NodePtr Node::getChildWithTitle(const std::string& title)
{
    return findFirstChildWith([&title](const NodePtr& child) { return child->getTitle() == title; });
}

NodeIDList Node::getPreviousVersions() const
{
    NodeIDList versions;
    // Only the direct source is considered, so there is at most one entry; its own source is not
    // followed.
    if (sourceId_ && sourceId_->isChannelNode()) {
        versions.push_back(sourceId_);
    }
    return versions;
}

bool Node::hasPreviousVersions() const
{
    return !getPreviousVersions().empty();
}

NodeIDList Node::getPreviousAnnotationVersions() const
{
    return entriesWhere(getAllChildIDs(RegenerateSync), [](const NodeID& id) { return id.isAnnotationBackup(); });
}

bool Node::hasPreviousAnnotationVersions() const
{
    // Testing for a folder first spares it a possible synchronous listing.
    return !isFolder() && !getPreviousAnnotationVersions().empty();
}

bool Node::isFolder() const
{
    return nodeType_ == NODE_TYPE_FOLDER;
}

NodeIDList Node::getChannelChildren() const
{
    return entriesWhere(getAllChildIDs(RegenerateSync),
                        [](const NodeID& id) { return id.isChannelNode() || id.isFormInstance(); });
}

bool Node::hasChannelChildren() const
{
    return !getChannelChildren().empty();
}

void Node::regenerateChildren()
{
    regenerateChildrenIfExpiredAsync();
}

void Node::forgetChildren()
{
    // The mark is cleared with the list, so hasGeneratedChildren turns false until a later pass
    // sets it.
    if (const boost::shared_ptr<NodeChildrenManager> manager = childrenManager_.get()) {
        manager->forget();
    }
}

bool Node::regenerateChildrenIfExpiredAsync()
{
    const boost::shared_ptr<NodeChildrenManager> manager = childrenManager_.get();
    // True also when a pass was already pending; false for a fresh list, a class without listers
    // or no manager.
    return manager && manager->regenerateIfExpiredAsync();
}
