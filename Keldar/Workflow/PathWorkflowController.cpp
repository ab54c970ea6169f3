#include "Keldar/Workflow/PathWorkflowController.h"

#include "Keldar/Workflow/PathWorkflow.h"

PathWorkflowController::PathWorkflowController() : BrowseWorkflowController(PathWorkflow::construct()) {}

PathWorkflowController::~PathWorkflowController() = default;

PathWorkflow& PathWorkflowController::getWorkflow()
{
    return dynamic_cast<PathWorkflow&>(BrowseWorkflowController::getWorkflow());
}
