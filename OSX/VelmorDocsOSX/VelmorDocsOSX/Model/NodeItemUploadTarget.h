#pragma once
// NodeItemUploadTarget: where a node item sends local files to become
// documents on the server. The tree's data source, an item's delegate,
// implements it beside NodeItemDelegate; an item reaches it through its
// delegate, so an item without one, or whose delegate is not a target,
// sends nothing.
//
// Threads: the GUI thread.

#include <memory>
#include <string>
#include <vector>

namespace Pontrel {
class NodeItem;
}

class NodeItemUploadTarget {
public:
    virtual ~NodeItemUploadTarget() = default;

    // The files go into targetNode's folder; existingNode, when set, is the
    // document they replace as a new version. With prompt the user is asked
    // first.
    virtual void uploadFileToServer(const std::vector<std::string>& paths,
                                    const std::shared_ptr<Pontrel::NodeItem>& targetNode,
                                    const std::shared_ptr<Pontrel::NodeItem>& existingNode, bool prompt)
        = 0;
};
