#pragma once
// PathWorkflowController: the browse state of the application's workflow
// machine, a BrowseWorkflowController over the platform's PathWorkflow
// (made by PathWorkflow::construct when the machine builds its states).

#include "Keldar/Workflow/BrowseWorkflowController.h"
#include "Keldar/Workflow/PathWorkflow.h"

class PathWorkflowController : public BrowseWorkflowController {
public:
    // PathWorkflow::NoPlatformWorkflow before the platform registered one.
    PathWorkflowController();
    ~PathWorkflowController() override;

    // The workflow as a PathWorkflow; std::bad_cast when it is not one.
    PathWorkflow& getWorkflow() override;
};
