// The actions that take entries out of the user's workspaces, move them
// between folders, and delete workspaces and folders. Each changes only the
// workspace source, inside one save batch; the source announces the lists
// that changed and the workspaces and folders it deleted.

#include "Keldar/Data/DeleteWorkspaceAction.h"
#include "Keldar/Data/DeleteWorkspaceFolderAction.h"
#include "Keldar/Data/MoveIntoWorkspaceFolderAction.h"
#include "Keldar/Data/MoveUpInWorkspaceAction.h"
#include "Keldar/Data/RemoveFromWorkspaceAction.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeActionLog.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Workflow/NodeEvents.h"

#include <boost/make_shared.hpp>

RemoveFromWorkspaceAction::RemoveFromWorkspaceAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

// Takes the node out of the folder or workspace in removeFromNode_, which must be set before the
// action runs. The kind of node then decides what follows: a folder is also deleted, a saved
// search is also announced, and other nodes only leave the list.
void RemoveFromWorkspaceAction::execute()
{
    const WorkspaceSourcePtr source = nodeActionWorkspaceSource(*this, "RemoveFromWorkspaceAction");
    if (!source) {
        return;
    }
    // Declared after source and before node, so at the end of the function it is destroyed while
    // the source is still held. Each change below takes it as an argument and so belongs to the
    // same batch.
    const WorkspaceSource::Saver batch(source);
    const NodePtr node = getNode();
    source->deleteChildNodeRecursive(removeFromNode_->getIDPtr(), node->getIDPtr(), batch);
    // A folder taken out of its parent is deleted too, after its entry is gone from the parent's
    // list.
    if (node->getID().isWorkspaceFolder()) {
        source->deleteWorkspaceFolder(node->getID(), batch);
    }
    if (node->getID().isSavedSearch()) {
        // The saved search itself stays among the saved searches.
        Application::sharedInstance().raiseEvent(boost::make_shared<NodeEvents::NodeDeleted>(node->getID().clone()),
                                                 DispatchType::WorkerThread);
    }
}

std::string RemoveFromWorkspaceAction::name() const
{
    return "Remove from Workspace";
}

std::string RemoveFromWorkspaceAction::icon() const
{
    return "action_unworkspace";
}

MoveIntoWorkspaceFolderAction::MoveIntoWorkspaceFolderAction(boost::shared_ptr<Node> node)
    : NodeAction(std::move(node))
{
}

// Uses moveFromNode_ and moveIntoNode_, which must both be set before the action runs.
void MoveIntoWorkspaceFolderAction::execute()
{
    // No data-store check here: without one the source's lookup throws
    // Zyr::NullPointerException before anything changes.
    const boost::shared_ptr<Server> server = nodeActionServer(*this, "MoveIntoWorkspaceFolderAction");
    if (!server) {
        return;
    }
    const WorkspaceSourcePtr source = server->getDataStore()->getWorkspaceSource();
    const WorkspaceSource::Saver batch(source);
    const NodePtr node = getNode();
    // The entry is added to the new folder before it leaves the old one, so an exception from the
    // add stops the move with the old entry still listed.
    source->addChildNode(moveIntoNode_->getIDPtr(), node->getIDPtr(), batch);
    source->deleteChildNode(moveFromNode_->getIDPtr(), node->getIDPtr(), batch);
    // A folder also has its parent recorded, apart from the child lists, so this must change
    // together with them.
    if (node->getID().isWorkspaceFolder()) {
        source->setWorkspaceFolderParent(node->getIDPtr(), moveIntoNode_->getIDPtr(), batch);
    }
}

std::string MoveIntoWorkspaceFolderAction::name() const
{
    return "Move into folder";
}

std::string MoveIntoWorkspaceFolderAction::icon() const
{
    return "action_send_to_folder";
}

std::string MoveUpInWorkspaceAction::name() const
{
    return "Move up";
}

std::string MoveUpInWorkspaceAction::icon() const
{
    return "action_move_up";
}

DeleteWorkspaceAction::DeleteWorkspaceAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void DeleteWorkspaceAction::execute()
{
    const WorkspaceSourcePtr source = nodeActionWorkspaceSource(*this, "DeleteWorkspaceAction");
    if (!source) {
        return;
    }
    const WorkspaceSource::Saver batch(source);
    const NodePtr node = getNode();
    // A node of another kind changes nothing, although the batch has been opened.
    if (node->getID().isWorkspace()) {
        // A second saver on the same source; it ends with this block, before the outer batch does.
        const WorkspaceSource::Saver inner(source);
        source->deleteWorkspace(node->getID(), inner);
    }
}

std::string DeleteWorkspaceAction::name() const
{
    return "Delete Workspace";
}

std::string DeleteWorkspaceAction::icon() const
{
    return "action_close";
}

DeleteWorkspaceFolderAction::DeleteWorkspaceFolderAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node))
{
}

// Works from the folder alone, without being told a parent: it asks the source which workspaces
// contain the folder and takes it out of them in one batch.
void DeleteWorkspaceFolderAction::execute()
{
    const WorkspaceSourcePtr source = nodeActionWorkspaceSource(*this, "DeleteWorkspaceFolderAction");
    if (!source) {
        return;
    }
    const WorkspaceSource::Saver batch(source);
    const NodePtr folder = getNode();
    if (!folder->getID().isWorkspaceFolder()) {
        return;
    }
    // Asked for before the first removal, because the removals change the answer.
    const NodeIDListPtr holders = source->workspacesContainingNode(folder->getIDPtr());
    for (const NodeIDPtr& workspace : *holders) {
        // A workspace ID for which the factory gives no node is passed over, and the loop goes on
        // with the next holder.
        if (!NodeFactory::sharedInstance().getNode(workspace)) {
            continue;
        }
        source->deleteChildNodeRecursive(workspace, folder->getIDPtr(), batch);
        source->deleteWorkspaceFolder(folder->getID(), batch);
    }
}

std::string DeleteWorkspaceFolderAction::name() const
{
    return "Delete Workspace Folder";
}

std::string DeleteWorkspaceFolderAction::icon() const
{
    return "action_close";
}
