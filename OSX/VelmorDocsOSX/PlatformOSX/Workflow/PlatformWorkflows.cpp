/*
 * Installs two factories that each build a new workflow per call; the lambdas capture nothing, so
 * they depend on no object's lifetime.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/PlatformWorkflows.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/LoginWorkflowOSX.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/PathWorkflowOSX.h"

#include <boost/make_shared.hpp>

void PlatformWorkflows::registerMakers()
{
    LoginWorkflow::setMaker([]() -> boost::shared_ptr<LoginWorkflow> { return boost::make_shared<LoginWorkflowOSX>(); });
    PathWorkflow::setMaker([]() -> boost::shared_ptr<PathWorkflow> { return boost::make_shared<PathWorkflowOSX>(); });
}
