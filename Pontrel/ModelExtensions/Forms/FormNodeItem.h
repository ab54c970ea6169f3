#pragma once
// FormItemFactory: the node-item factory that makes the forms' own item
// classes: a FormLibrary for a library node, a FormSubmenu for a submenu
// node and a FormInstance for an instance node or a browsed server document
// below a form library. Any other node, and a submenu or instance whose
// parent chain holds no library, gets no item here (the tree then makes a
// plain one). Stateless; any thread.
//
// Nothing in the program installs it: until a host calls install(), form
// nodes show as plain node items.

#include "Pontrel/ModelExtensions/NodeItemFactory.h"

#include <memory>

namespace Pontrel {

class FormItemFactory : public NodeItemFactory {
public:
    // Makes a new factory NodeItem's, replacing any installed before.
    static void install();

    std::shared_ptr<NodeItem> createNodeItem(const std::shared_ptr<NodeID>& nodeID,
                                             const std::shared_ptr<NodeItem>& parent) override;
};

} // namespace Pontrel
