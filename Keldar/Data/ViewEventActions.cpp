// The two node actions that ask the user interface to show a node.

#include "Keldar/Data/OpenExternallyAction.h"
#include "Keldar/Data/QuickLookAction.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Workflow/ViewEvents.h"
#include "Ostrum/EventBus.h"

#include <boost/make_shared.hpp>

namespace {

// A copy of the node's identity, so the event outlives any change of it.
NodeIDPtr viewEventIdOf(const boost::shared_ptr<Node>& node)
{
    return node->getID().clone();
}

} // namespace

QuickLookAction::QuickLookAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void QuickLookAction::execute()
{
    EventBus::sharedInstance().raise(boost::make_shared<ViewEvents::ShowQuickLookWindow>(viewEventIdOf(getNode())),
                                     DispatchType::WorkerThread);
}

std::string QuickLookAction::name() const
{
    return QUICKLOOK_NAME;
}

std::string QuickLookAction::icon() const
{
    return "action_preview";
}

OpenExternallyAction::OpenExternallyAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void OpenExternallyAction::execute()
{
    EventBus::sharedInstance().raise(boost::make_shared<ViewEvents::OpenExternally>(viewEventIdOf(getNode())),
                                     DispatchType::WorkerThread);
}

std::string OpenExternallyAction::name() const
{
    return OPENEXTERNALLY_NAME;
}

std::string OpenExternallyAction::icon() const
{
    return "action_preview";
}
