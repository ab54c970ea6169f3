#pragma once
// NodeItemDelegate: the one observer of a node item. Every message is sent
// on the main queue, with the item as its first argument.

#include <memory>
#include <string>

namespace Pontrel {

class NodeItem;

class NodeItemDelegate {
public:
    virtual ~NodeItemDelegate() = default;

    virtual void childrenUpdated(const std::shared_ptr<NodeItem>& item) = 0;
    virtual void myselfUpdated(const std::shared_ptr<NodeItem>& item) = 0;
    // The message is the core's error text of the failed browse request.
    virtual void browseFailed(const std::shared_ptr<NodeItem>& item, const std::string& message) = 0;
};

} // namespace Pontrel
