#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"

#include "Ostrum/Task/CallbackHelper.h"
#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/generated/Wrappers/Nodes.h"

namespace {

// A copy of the reference the box holds, read as its family's root.
template <class Root>
boost::shared_ptr<Root> copiedOutOf(Pontrel::Handle handle)
{
    const SomePtr* box = static_cast<const SomePtr*>(handle);
    return box ? box->get<Root>() : boost::shared_ptr<Root>();
}

} // namespace

namespace NodeItemCore2 {

std::shared_ptr<Pontrel::NodeItem> createWithPtr(const NodeIDPtr& id, const std::shared_ptr<Pontrel::NodeItem>& parent)
{
    if (!id) {
        return nullptr;
    }
    // The wrapper owns a box of its own on the same identity.
    auto wrapper = std::make_shared<Pontrel::NodeID>(
        static_cast<Pontrel::Handle>(new SomePtr{boost::shared_ptr<void>(boost::const_pointer_cast<::NodeID>(id))}));
    return Pontrel::NodeItem::create(wrapper, parent);
}

NodeIDPtr nodeIDPtr(const Pontrel::NodeItem& item)
{
    const std::shared_ptr<Pontrel::NodeID> wrapper = item.nodeID();
    return wrapper ? copiedOutOf<::NodeID>(wrapper->getUnsafePtr()) : NodeIDPtr();
}

NodePtr nodePtr(Pontrel::NodeItem& item)
{
    const std::shared_ptr<Pontrel::Node> wrapper = item.node();
    return wrapper ? copiedOutOf<::Node>(wrapper->getUnsafePtr()) : NodePtr();
}

} // namespace NodeItemCore2
