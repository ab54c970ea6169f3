/*
 * Passes between the bridge's node items and the core's nodes and identities, and writes an item's
 * content out as temporary plain files. The lookups read the shared reference in a wrapper's box,
 * and createWithPtr goes the other way by making a new box. temporaryFileForPreview chooses
 * between a single file and the tree made by recursivelyCopyOut. It turns standard and Boost
 * exceptions into an empty result, while recursivelyCopyOut lets them reach its caller.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"

#include "Keldar/Data/NodeData/NodeData.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Task/CallbackHelper.h"
#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/generated/Wrappers/Nodes.h"

#include <boost/exception/exception.hpp>
#include <boost/make_shared.hpp>
#include <fmt/format.h>

namespace {

// Accepts a missing node, since the warning below also logs the parent item, whose own lookup may
// have found none.
std::string logForm(const NodePtr& node)
{
    return node ? fmt::format("{0}", *node) : std::string("(no node)");
}

// A copy of the reference the box holds, read as its family's root.
template <class Root>
boost::shared_ptr<Root> copiedOutOf(Pontrel::Handle handle)
{
    // Nothing checks this cast, so Root has to match the wrapper the handle came from.
    const SomePtr* box = static_cast<const SomePtr*>(handle);
    return box ? box->get<Root>() : boost::shared_ptr<Root>();
}

} // namespace

namespace NodeItemCore2 {

// The const is cast away because a shared_ptr<void> cannot be made from a pointer to const; the
// box then shares ownership with id.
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

TemporaryNonsecureFilePtr recursivelyCopyOut(Pontrel::NodeItem& item, const TemporaryNonsecureFilePtr& parent)
{
    const std::string title = item.title();
    const TemporaryNonsecureFilePtr folder = parent ? boost::make_shared<TemporaryNonsecureFile>(parent, title, true)
                                                    : boost::make_shared<TemporaryNonsecureFile>(title, true);
    for (const std::shared_ptr<Pontrel::NodeItem>& child : item.children()) {
        if (!child) {
            continue;
        }
        const NodePtr node = nodePtr(*child);
        if (node && child->isFile()) {
            const boost::shared_ptr<NodeData> data = node->getNodeDataPtr();
            if (!data) {
                ZYR_WARN("NodeItem", "NodeItem {0} child {1} returned NULL NodeData or an empty node.",
                         logForm(nodePtr(item)), logForm(node));
                continue;
            }
            const auto copy =
                boost::make_shared<TemporaryNonsecureFile>(folder, data->getReadPath(), child->title(), node->getID());
            // Written before it joins the folder, so a copy that throws never becomes a member.
            copy->createNonsecureFile();
            // This reference keeps the copy alive: without it the file would be deleted at the end
            // of this pass of the loop.
            folder->children.push_back(copy);
        } else if (const TemporaryNonsecureFilePtr inner = recursivelyCopyOut(*child, folder)) {
            folder->children.push_back(inner);
        }
    }
    // For an item A holding file f and folder B with file g, the result is A with members f and B,
    // and B with member g.
    return folder;
}

TemporaryNonsecureFilePtr temporaryFileForPreview(Pontrel::NodeItem& item)
{
    try {
        const NodePtr node = nodePtr(item);
        if (!node) {
            return {};
        }
        const std::string fileName = node->getFileName();
        // A bundle is copied as a tree and returns here, before any node data is asked for.
        if (item.isBundle()) {
            return recursivelyCopyOut(item, {});
        }
        const boost::shared_ptr<NodeData> data = node->getNodeDataPtr();
        return data ? data->copyToTempFile(fileName) : TemporaryNonsecureFilePtr();
    } catch (const boost::exception&) {
        // Typically the data is not on the device yet; the caller only
        // learns there is no copy, and a partial tree went with its
        // references.
        return {};
    } catch (const std::exception&) {
        // boost::exception does not derive from std::exception, so standard errors thrown without
        // it need this second handler.
        return {};
    }
}

bool isBundleStatic(const NodePtr& node)
{
    if (!node) {
        return false;
    }
    const NodeIDPtr id = node->getIDPtr();
    if (!id) {
        return false;
    }
    // The question is put to an item, so one without a parent is made for this call and let go on
    // return.
    const std::shared_ptr<Pontrel::NodeItem> item = createWithPtr(id);
    return item && item->isBundle();
}

} // namespace NodeItemCore2
