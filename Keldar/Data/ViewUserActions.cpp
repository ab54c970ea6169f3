// The user actions that only hand a node to another action: preview, open
// in another application and share link.

#include "Keldar/Data/CreateLinkUserAction.h"
#include "Keldar/Data/OpenExternallyUserAction.h"
#include "Keldar/Data/PreviewUserAction.h"

#include "Keldar/Application.h"
#include "Keldar/Data/CreateLinkAction.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/OpenExternallyAction.h"
#include "Keldar/Data/QuickLookAction.h"
#include "Keldar/ServerModelImpl/NodePolicy.h"

#include <boost/make_shared.hpp>

PreviewUserAction::PreviewUserAction(const boost::shared_ptr<Node>& node)
    : UserAction("Preview"), quickLook_(boost::make_shared<QuickLookAction>(node))
{
}

bool PreviewUserAction::isReadyToOffer()
{
    const NodePtr node = quickLook_->getNode();
    return node && node->isFile();
}

void PreviewUserAction::executeImpl()
{
    quickLook_->execute();
}

OpenExternallyUserAction::OpenExternallyUserAction(const boost::shared_ptr<Node>& node)
    : UserAction("Open"), ActionOnSingleNode(node), open_(boost::make_shared<OpenExternallyAction>(node))
{
}

bool OpenExternallyUserAction::isReadyToOffer()
{
    const NodePtr node = getNode();
    if (!node || !node->isFile()) {
        return false;
    }
    const boost::shared_ptr<const NodePolicy> policy = node->getPolicy();
    return policy && policy->getAllowOpenIn();
}

void OpenExternallyUserAction::executeImpl()
{
    open_->execute();
}

CreateLinkUserAction::CreateLinkUserAction(const boost::shared_ptr<Node>& node)
    : UserAction("Create Link"), ActionOnSingleNode(node), link_(boost::make_shared<CreateLinkAction>(node))
{
}

bool CreateLinkUserAction::isReadyToOffer()
{
    const NodePtr node = getNode();
    if (!node || !getApp()->getServer()) {
        return false;
    }
    const boost::shared_ptr<const NodePolicy> policy = node->getPolicy();
    return policy && policy->getAllowLinks();
}

void CreateLinkUserAction::executeImpl()
{
    link_->execute();
}
