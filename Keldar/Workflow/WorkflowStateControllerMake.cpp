// The program's workflow machine maker: the controllers' machine. Kept in a
// file of its own (outside unity groups) so that test programs can make
// their own double instead.

#include "Keldar/Workflow/WorkflowStateController.h"

#include <boost/make_shared.hpp>

boost::shared_ptr<ApplicationStateMachine> ApplicationStateMachine::make()
{
    return boost::make_shared<WorkflowStateController>();
}
