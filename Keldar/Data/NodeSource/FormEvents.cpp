/*
 * Builds the immutable events by moving the given ids into const members, the base taking the form
 * id.
 */
#include "Keldar/Data/NodeSource/FormEvents.h"

#include <utility>

namespace FormEvents {

FormEvent::FormEvent(NodeIDPtr formID) : formID_(std::move(formID)) {}

FormLocalNodeReplacedEvent::FormLocalNodeReplacedEvent(NodeIDPtr formID, NodeIDPtr syncedID)
    : FormEvent(std::move(formID)), syncedID_(std::move(syncedID))
{
}

} // namespace FormEvents
