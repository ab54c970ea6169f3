#pragma once
// DocsItemFactory: the documents' item factory. Only the parent decides:
// an item whose parent stands for a pinboard group is a PinboardItem; for
// every other item, and an item without a parent, it answers nothing.

#include "Pontrel/ModelExtensions/NodeItemFactory.h"

namespace Pontrel {

class DocsItemFactory : public NodeItemFactory {
public:
    // Replaces whatever factory is installed with a new one of this class.
    static void install();

    std::shared_ptr<NodeItem> createNodeItem(const std::shared_ptr<NodeID>& nodeID,
                                             const std::shared_ptr<NodeItem>& parent) override;
};

} // namespace Pontrel
