#include "Pontrel/application/Nodes.h"

#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Nodes.h"

namespace Pontrel {

std::shared_ptr<Node> Nodes::getNode(const std::shared_ptr<NodeID>& id)
{
    if (!id || id->ptr == NULLPTR) {
        return nullptr;
    }
    const std::shared_ptr<DataStore> store = getDataStore();
    if (!store) {
        return nullptr;
    }
    const std::shared_ptr<NodeFactory> factory = store->getNodeFactory();
    return factory ? factory->getNode(id) : nullptr;
}

std::shared_ptr<Node> Nodes::getWorkspaceRoot()
{
    return getNode(WorkspaceSource::getWorkspaceRootID());
}

std::shared_ptr<Node> Nodes::getLibraryRoot()
{
    return getNode(MenuSource::getLibraryRootID());
}

} // namespace Pontrel
