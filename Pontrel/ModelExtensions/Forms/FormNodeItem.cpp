/*
 * Picks an item class by the kind of node, testing library, submenu, instance and browsed document
 * in that order, and returns null for whatever is left. A library is made from its id and parent
 * alone, while the other three also need the FormLibrary that libraryAbove finds from the parent.
 * The browsed case goes through the forms data source as well, first to look for an instance node
 * already present and then to generate form metadata for the new item's node.
 */
#include "Pontrel/ModelExtensions/Forms/FormNodeItem.h"

#include "Pontrel/ModelExtensions/Forms/FormInstance.h"
#include "Pontrel/ModelExtensions/Forms/FormLibrary.h"
#include "Pontrel/ModelExtensions/Forms/FormSubmenu.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Forms.h"
#include "Pontrel/generated/Wrappers/Nodes.h"

#include "Halvik/Util/Log.h"

namespace Pontrel {

namespace {

bool factoryIdentified(const std::shared_ptr<NodeID>& id)
{
    return id && id->ptr != NULLPTR;
}

// A submenu's own library, else the nearest library up the parent chain.
std::shared_ptr<FormLibrary> libraryAbove(const std::shared_ptr<NodeItem>& parent)
{
    // A submenu parent answers at once, even with null; the chain above it is then not searched.
    if (const auto submenu = std::dynamic_pointer_cast<FormSubmenu>(parent)) {
        return submenu->form();
    }
    for (auto item = parent; item; item = item->parent()) {
        if (auto library = std::dynamic_pointer_cast<FormLibrary>(item)) {
            return library;
        }
    }
    return nullptr;
}

} // namespace

void FormItemFactory::install()
{
    NodeItem::setNodeItemFactory(std::make_shared<FormItemFactory>());
}

std::shared_ptr<NodeItem> FormItemFactory::createNodeItem(const std::shared_ptr<NodeID>& nodeID,
                                                          const std::shared_ptr<NodeItem>& parent)
{
    if (!factoryIdentified(nodeID)) {
        return nullptr;
    }
    if (nodeID->isFormLibrary()) {
        return NodeItem::construct<FormLibrary>(nodeID, parent);
    }
    const auto library = libraryAbove(parent);
    if (nodeID->isFormSubmenu()) {
        if (!library) {
            Halvik::Log::warning("Trying to create a FormSubmenu without a form library");
            return nullptr;
        }
        return NodeItem::construct<FormSubmenu>(nodeID, parent, library);
    }
    if (nodeID->isFormInstance()) {
        if (!library) {
            Halvik::Log::warning("Trying to create a FormInstance without a form library");
            return nullptr;
        }
        return NodeItem::construct<FormInstance>(nodeID, parent, library);
    }
    if (nodeID->isBrowseChannelNode()) {
        if (!library) {
            return nullptr;
        }
        const auto store = getDataStore();
        const auto source = store ? store->getFormsSource() : nullptr;
        if (!source) {
            return nullptr;
        }
        // A browsed document may already have a form instance node. Its id is used when it holds a
        // pointer, else the browsed id itself.
        const auto known = source->getFormInstanceNodeIdIfPresent(nodeID->getValue());
        const auto instance = NodeItem::construct<FormInstance>(factoryIdentified(known) ? known : nodeID, parent, library);
        if (const auto node = instance->node()) {
            // The source is fetched and checked again here; without it the item is still returned,
            // just without the metadata step.
            if (const auto still = getDataStore() ? getDataStore()->getFormsSource() : nullptr) {
                still->generateFormMetadata(node);
            }
        }
        return instance;
    }
    return nullptr;
}

} // namespace Pontrel
