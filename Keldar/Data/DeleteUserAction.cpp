#include "Keldar/Data/DeleteUserAction.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/OnlineServerAction.h"
#include "Keldar/Data/ServerNodeAction.h"
#include "Keldar/ServerModelImpl/NodePolicy.h"

#include <algorithm>

DeleteUserAction::DeleteUserAction(const NodeList& nodes, const std::string& locationPath)
    : UserAction("Delete"), ActionOnMultipleNodes(nodes),
      ActionRequiringMultiFileConfirmation(
          "Delete", "from", locationPath, nodes, {},
          "This will remove it from all libraries and permanently delete it from the Source Location."),
      ActionWithInfo(nodes)
{
}

bool DeleteUserAction::isReadyToOffer()
{
    const NodeList nodes = getNodes();
    if (nodes.empty() || !UserAction::getOnlineServer(4, 0, 0)) {
        return false;
    }
    return std::all_of(nodes.begin(), nodes.end(), [](const NodePtr& node) {
        if (!node || !node->isType<NodeIDConcreteType<NodeIDTypes::ChannelNode_type>>() || !node->hasChannelParent()) {
            return false;
        }
        const boost::shared_ptr<const NodePolicy> policy = node->getPolicy();
        return policy && policy->getAllowDeleteAction();
    });
}

void DeleteUserAction::executeImpl()
{
    if (const auto action = makeOnlineServerAction<DeleteChannelNodeAction>(getNodes())) {
        executeServerAction(action);
    }
}
