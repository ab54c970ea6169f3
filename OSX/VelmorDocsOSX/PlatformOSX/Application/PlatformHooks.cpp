// The hooks of the workflow machine and the action manager that have
// nothing to do on this platform.

#include "Keldar/Data/NodeAction.h"
#include "Keldar/Workflow/TerminateController.h"

void TerminateController::showTerminateScreen(const AppEvents::NeedRestart& /*event*/) {}

bool NodeAction::detail::showOffice2ActionFor(const boost::shared_ptr<Node>& /*node*/)
{
    return false;
}
