#include "Keldar/Data/Node.h"

#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/EventBus.h"

#include <boost/make_shared.hpp>

const std::wstring Node::FIELD_SORT_ASCENDING = L"metadata.sortkeyascending";
const std::wstring Node::FIELD_SORT_DESCENDING = L"metadata.sortkeydescending";

boost::signals2::signal<void(NodeIDPtr, NodeViewedAction, std::string)> Node::nodeWasViewed;
boost::signals2::signal<void(NodeIDPtr)> Node::nodeInvalidatedChildren;
boost::signals2::signal<void(NodeIDPtr)> Node::nodePropertiesUpdated;

void Node::sendNodeIDInvalidatedChildren(const NodeIDPtr& id)
{
    nodeInvalidatedChildren(id);
    EventBus::sharedInstance().raise(boost::make_shared<NodeEvents::NodeInvalidatedChildren>(id),
                                     DispatchType::WorkerThread);
}

void Node::sendNodeIDPropertiesUpdated(const NodeIDPtr& id)
{
    nodePropertiesUpdated(id);
    EventBus::sharedInstance().raise(boost::make_shared<NodeEvents::NodePropertiesUpdated>(id),
                                     DispatchType::WorkerThread);
}
