#include "Keldar/Data/RenameNotebookAction.h"

#include "Keldar/Application.h"
#include "Keldar/Data/LocalDataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeActionLog.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/EventBus.h"

#include <boost/make_shared.hpp>

namespace {

const char* const kRenameNotebookChannel = "RenameNotebookAction";

} // namespace

RenameNotebookAction::RenameNotebookAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void RenameNotebookAction::execute()
{
    // Only read, so no save batch.
    const WorkspaceSourcePtr source = nodeActionWorkspaceSource(*this, kRenameNotebookChannel);
    if (!source) {
        return;
    }
    const NodePtr node = getNode();
    const NodeIDPtr id = node->getIDPtr();
    // The parents are found before the title changes; a parent reached
    // through two workspaces is told twice.
    NodeIDList parents;
    const NodeIDListPtr holders = source->workspacesContainingNode(id);
    for (const NodeIDPtr& workspace : *holders) {
        const NodeIDListPtr path = source->pathToNode(id, workspace);
        if (!path->empty()) {
            parents.push_back(path->back());
        }
    }
    node->setTitle(newName_);
    node->setUploadFilename(newName_ + ".note.html");
    // The local document store rebuilds its nodes from their records at
    // start: without this the new title would be lost then.
    if (const boost::shared_ptr<LocalDataStore> local = Application::sharedInstance().getLocalDataStore()) {
        local->saveLocalNode(node);
    } else {
        ZYR_ERROR(kRenameNotebookChannel, "No local data store to save the renamed notebook {0}", node->getID());
    }
    for (const NodeIDPtr& parent : parents) {
        WorkspaceSource::sendWorkspaceChildrenChanged(parent);
    }
    EventBus::sharedInstance().raise(boost::make_shared<NodeEvents::NodePropertiesUpdated>(id),
                                     DispatchType::WorkerThread);
}

std::string RenameNotebookAction::name() const
{
    return "Rename Notebook";
}

std::string RenameNotebookAction::icon() const
{
    return "action_rename";
}
