#pragma once
// NodeItemPathViewController: what a content view implements so that paths
// can be shown in it. The user interface's views implement it; the bridge
// only hands paths over.

#include "Pontrel/ModelExtensions/NodeItem.h"

#include <memory>

class QWidget;

namespace Pontrel {

class NodeItemPath;

class NodeItemPathViewController {
public:
    virtual ~NodeItemPathViewController() = default;

    // Shows the path's first item as the root and selects its last; a
    // missing path is allowed.
    virtual void select(const std::shared_ptr<NodeItemPath>& path) = 0;
    // The controller's view.
    virtual QWidget* view() = 0;
    // The items selected in the view.
    virtual NodeItem::List selectedNodes() = 0;
};

} // namespace Pontrel
