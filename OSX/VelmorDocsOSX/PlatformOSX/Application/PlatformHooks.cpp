// The hooks of the action manager that have nothing to do on this platform.

#include "Keldar/Data/NodeAction.h"

bool NodeAction::detail::showOffice2ActionFor(const boost::shared_ptr<Node>& /*node*/)
{
    return false;
}
