/*
 * Picks the item class by looking at the parent's ID, once install() has made an instance the
 * factory NodeItem holds.
 */
#include "Pontrel/ModelExtensions/DocsItemFactory.h"

#include "Pontrel/ModelExtensions/PinboardItem.h"
#include "Pontrel/generated/Wrappers/Nodes.h"

namespace Pontrel {

void DocsItemFactory::install()
{
    NodeItem::setNodeItemFactory(std::make_shared<DocsItemFactory>());
}

std::shared_ptr<NodeItem> DocsItemFactory::createNodeItem(const std::shared_ptr<NodeID>& nodeID,
                                                          const std::shared_ptr<NodeItem>& parent)
{
    // No parent and a parent without an ID both end as a null parentID, so one test covers both.
    const std::shared_ptr<NodeID> parentID = parent ? parent->nodeID() : nullptr;
    if (!parentID || !parentID->isPinboardGroup()) {
        return nullptr;
    }
    return NodeItem::construct<PinboardItem>(nodeID, parent);
}

} // namespace Pontrel
