// The actions that build and edit the user's workspaces: add an entry (or a
// search, saved first), rename a workspace or a folder, create a folder.
// Each works in memory on the data store's workspace source inside one save
// batch, so the workspace file is written once, when the batch ends.

#include "Keldar/Data/AddToWorkspaceAction.h"
#include "Keldar/Data/AddWorkspaceFolderAction.h"
#include "Keldar/Data/RenameWorkspaceAction.h"
#include "Keldar/Data/RenameWorkspaceFolderAction.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeActionLog.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/SavedSearches.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Keldar/Workflow/ViewEvents.h"
#include "Ostrum/EventBus.h"

#include <boost/make_shared.hpp>

namespace {

const char* const kWorkspaceNameRuleChannel = "RenameWorkspaceAction";

// The workspace source a name rule reads, or empty (the rule then refuses)
// after its ERROR on the rule's one channel.
WorkspaceSourcePtr workspaceNameRuleSource(const ActionBase& action)
{
    const boost::shared_ptr<Server> server = action.getServer();
    if (!server) {
        logNodeActionMessage(Zyr::Channel::ERROR, kWorkspaceNameRuleChannel, "Server not available!");
        return {};
    }
    if (!nodeActionDataStoreAvailable(*server, kWorkspaceNameRuleChannel)) {
        return {};
    }
    return server->getDataStore()->getWorkspaceSource();
}

void workspaceActionPropertiesUpdated(const NodeIDPtr& id)
{
    EventBus::sharedInstance().raise(boost::make_shared<NodeEvents::NodePropertiesUpdated>(id),
                                     DispatchType::WorkerThread);
}

} // namespace

AddToWorkspaceAction::AddToWorkspaceAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void AddToWorkspaceAction::execute()
{
    const WorkspaceSourcePtr source = nodeActionWorkspaceSource(*this, "AddToWorkspaceAction");
    if (!source) {
        return;
    }
    const WorkspaceSource::Saver batch(source);
    const NodePtr node = getNode();
    if (search_ && !node->getID().isSavedSearch()) {
        const SearchPtr saved = boost::make_shared<Search>(Search::Saved(), *search_, searchName_);
        const SavedSearches::SavedSearchID id = getServer()->getDataStore()->getSavedSearches()->add(saved);
        source->addChildNode(workspace_->getIDPtr(), id.clone(), batch);
    } else if (nodeToReplace_) {
        source->replaceNode(nodeToReplace_, node->getIDPtr(), batch);
    } else {
        source->addChildNode(workspace_->getIDPtr(), node->getIDPtr(), batch);
    }
}

std::string AddToWorkspaceAction::name() const
{
    return "Add to Workspace";
}

std::string AddToWorkspaceAction::icon() const
{
    return "action_workspace";
}

RenameWorkspaceAction::RenameWorkspaceAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void RenameWorkspaceAction::execute()
{
    const NodeIDPtr id = getNode()->getIDPtr();
    WorkspaceSource::sendWorkspaceRenamed(id);
    const WorkspaceSourcePtr source = nodeActionWorkspaceSource(*this, "RenameWorkspaceAction");
    if (!source) {
        return;
    }
    {
        const WorkspaceSource::Saver batch(source);
        source->renameWorkspace(*id, newName_, batch);
    }
    WorkspaceSource::sendWorkspaceRenamed(id);
    workspaceActionPropertiesUpdated(id);
}

std::string RenameWorkspaceAction::name() const
{
    return "Rename Workspace";
}

std::string RenameWorkspaceAction::icon() const
{
    return "action_rename";
}

bool RenameWorkspaceAction::nameIsValid(const std::string& name)
{
    const WorkspaceSourcePtr source = workspaceNameRuleSource(*this);
    return source && !source->containsByName(name, false);
}

RenameWorkspaceFolderAction::RenameWorkspaceFolderAction(boost::shared_ptr<Node> node)
    : NodeAction(node), node_(std::move(node))
{
}

void RenameWorkspaceFolderAction::execute()
{
    const WorkspaceSourcePtr source = nodeActionWorkspaceSource(*this, "RenameWorkspaceFolderAction");
    if (!source) {
        return;
    }
    NodeIDPtr renamed;
    {
        const WorkspaceSource::Saver batch(source);
        renamed = source->renameWorkspaceFolder(node_->getID(), newName_, batch);
    }
    node_ = NodeFactory::sharedInstance().getNode(renamed);
    workspaceActionPropertiesUpdated(node_->getIDPtr());
}

std::string RenameWorkspaceFolderAction::name() const
{
    return "Rename Workspace Folder";
}

std::string RenameWorkspaceFolderAction::icon() const
{
    return "action_rename";
}

bool RenameWorkspaceFolderAction::nameIsValid(const std::string& name)
{
    const WorkspaceSourcePtr source = workspaceNameRuleSource(*this);
    return source && !source->containsByName(source->findParent(node_->getID()), name, false);
}

AddWorkspaceFolderAction::AddWorkspaceFolderAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void AddWorkspaceFolderAction::execute()
{
    const WorkspaceSourcePtr source
        = nodeActionWorkspaceSource(*this, "AddWorkspaceFolderAction", "DataStore not available from ");
    if (!source) {
        return;
    }
    const WorkspaceSource::Saver batch(source);
    const NodePtr parent = getNode();
    const NodeIDPtr folder = source->addWorkspaceFolder(newName_, parent->getIDPtr(), batch);
    EventBus::sharedInstance().raise(boost::make_shared<ViewEvents::NodeSelectionRequired>(parent, folder->getNode()),
                                     DispatchType::WorkerThread);
    source->addChildNode(parent->getIDPtr(), folder, batch);
}

std::string AddWorkspaceFolderAction::name() const
{
    return "New Workspace Folder";
}

std::string AddWorkspaceFolderAction::icon() const
{
    return "action_new_folder";
}

bool AddWorkspaceFolderAction::nameIsValid(const std::string& name)
{
    const WorkspaceSourcePtr source = workspaceNameRuleSource(*this);
    return source && !source->containsByName(getNode()->getIDPtr(), name, false);
}
