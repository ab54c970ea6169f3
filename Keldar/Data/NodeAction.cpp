/*
 * Reads an action's dynamic type and server form, and gathers a node's actions by going from the
 * application to its data store and then to that store's manager.
 */
#include "Keldar/Data/NodeAction.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/NodeActionManager.h"
#include "Keldar/Data/ServerNodeAction.h"
#include "Ostrum/Debug/Debug.h"

#include <typeinfo>

const std::string NodeAction::QUICKLOOK_NAME = "Preview";
const std::string NodeAction::OPENEXTERNALLY_NAME = "Open";
const std::string NodeAction::COPY_NAME = "Copy";
const std::string NodeAction::MOVE_NAME = "Cut";

NodeAction::NodeAction(boost::shared_ptr<Node> node) : ActionOnSingleNode(std::move(node)) {}

std::string NodeAction::typeName() const
{
    // Since the class is polymorphic, typeid on the object gives the most derived class, not
    // NodeAction.
    return Zyr::demangle(typeid(*this).name());
}

boost::shared_ptr<ServerNodeAction> NodeAction::serverAction()
{
    // The action must already be owned by a shared_ptr, otherwise shared_from_this throws.
    return boost::dynamic_pointer_cast<ServerNodeAction>(shared_from_this());
}

NodeActionList NodeAction::getActionsFor(boost::shared_ptr<Node> node)
{
    const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
    if (!dataStore) {
        return NodeActionList();
    }
    const NodeActionManagerPtr manager = dataStore->getNodeActionManager();
    if (!manager) {
        return NodeActionList();
    }
    return manager->getActionsForNode(std::move(node), LogicalUserInterfaceElement::ItemActionList);
}
