#include "Keldar/Workflow/NodeEvents.h"

#include <utility>

namespace NodeEvents {

NodeEvent::NodeEvent(NodeIDPtr id) : id_(std::move(id)) {}

boost::optional<std::uint64_t> NodeEvent::getObjectHash() const
{
    if (!id_) {
        return Event::getObjectHash();
    }
    return id_->getHashCode();
}

NodeBrowseRequestFailed::NodeBrowseRequestFailed(NodeIDPtr id, std::string errorMessage)
    : NodeEvent(std::move(id))
    , errorMessage_(std::move(errorMessage))
{
}

NodeCheckedout::NodeCheckedout(NodeIDPtr id, boost::shared_ptr<EditableDocument> editableDocument)
    : NodeEvent(std::move(id))
    , editableDocument_(std::move(editableDocument))
{
}

CompoundFileNeedsProcessing::CompoundFileNeedsProcessing(NodeIDPtr id, boost::shared_ptr<NodeData> data)
    : NodeEvent(std::move(id))
    , data_(std::move(data))
{
}

NodeUpdatedChildren::NodeUpdatedChildren(NodeIDPtr id, bool childrenChanged)
    : NodeEvent(std::move(id))
    , childrenChanged_(childrenChanged)
{
}

NodeWasReplaced::NodeWasReplaced(NodeIDPtr id, NodeIDPtr newNode)
    : NodeEvent(std::move(id))
    , newNode_(std::move(newNode))
{
}

} // namespace NodeEvents
