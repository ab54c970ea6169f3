/*
 * Answers the workflow calls without keeping any argument or state, so no call depends on an
 * earlier one. Two methods give their caller a result: confirmSync accepts the event before it
 * returns, and showsInMenu gives a constant false. The rest have empty bodies, with parameters
 * left unnamed because nothing reads them.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/PathWorkflowOSX.h"

#include "Keldar/Workflow/ConfirmSync.h"

void PathWorkflowOSX::display(boost::shared_ptr<AppEvents::NavigatePath>) {}

void PathWorkflowOSX::displayMenu(boost::shared_ptr<Node>) {}

void PathWorkflowOSX::reset() {}

void PathWorkflowOSX::confirmSync(boost::shared_ptr<ConfirmSync> event, bool, bool)
{
    // The answer is given inside the call; neither flag, threshold nor space, can change it.
    event->accept();
}

void PathWorkflowOSX::closeFrom(const NodeID&) {}

void PathWorkflowOSX::presentPlaceBrowserFor(boost::shared_ptr<Node>, boost::shared_ptr<NodeSet>,
                                             AppEvents::NavDisplayMode)
{
}

void PathWorkflowOSX::presentSyncIssue(boost::shared_ptr<AppEvents::UploadFailed>) {}

void PathWorkflowOSX::notifySwapAvailable(NodeIDPtr, NodeIDPtr) {}

void PathWorkflowOSX::performSearch(const std::wstring&, boost::shared_ptr<Node>) {}

void PathWorkflowOSX::performSearch(const std::wstring&) {}

void PathWorkflowOSX::handleSearchResultsDisplay(const NodeID&, boost::shared_ptr<Node>) {}

void PathWorkflowOSX::handleSearchResultsDisplay(const NodeID&) {}

void PathWorkflowOSX::close(boost::shared_ptr<NodeIDList>) {}

void PathWorkflowOSX::closeAll() {}

void PathWorkflowOSX::menuBack() {}

bool PathWorkflowOSX::showsInMenu(const NodeID&)
{
    return false;
}

void PathWorkflowOSX::displayOfflineStatus() {}

void PathWorkflowOSX::displayOnlineStatus() {}

void PathWorkflowOSX::syncStatusChanged(const ServerStatus::SyncStatusChanged&) {}
