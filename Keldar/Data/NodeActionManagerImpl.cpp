/*
 * Decides which actions a node offers and in what order, and builds the user actions behind checks
 * for empty nodes. Requests for one node or several meet in getActionsForNodes, which sends the
 * two menu places to getActionsForMenu and a lone node elsewhere to getSingleNodeActions. That
 * method appends to a single list, row by row, judging by the node's ID, policy, metadata and the
 * workspaces that hold it, and ends with the preview and server actions. The server actions depend
 * on the create methods further down, since each is offered only when the matching user action
 * says it is ready.
 */
#include "Keldar/Data/NodeActionManagerImpl.h"

#include "Keldar/Application.h"
#include "Keldar/Data/AddFavouriteAction.h"
#include "Keldar/Data/AddToWorkspaceAction.h"
#include "Keldar/Data/AddWorkspaceFolderAction.h"
#include "Keldar/Data/BrowseNodeManageAction.h"
#include "Keldar/Data/BrowseNodeSyncAction.h"
#include "Keldar/Data/CitrixAction.h"
#include "Keldar/Data/CreateFolderUserAction.h"
#include "Keldar/Data/CreateLinkAction.h"
#include "Keldar/Data/CutCopyUserAction.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/DeleteUserAction.h"
#include "Keldar/Data/DeleteWorkspaceAction.h"
#include "Keldar/Data/DeleteWorkspaceFolderAction.h"
#include "Keldar/Data/DeviceInfo.h"
#include "Keldar/Data/EmailAction.h"
#include "Keldar/Data/Metadata.h"
#include "Keldar/Data/MoveAction.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/NodeSource/SyncLibraries.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Data/Office2Action.h"
#include "Keldar/Data/OpenInAction.h"
#include "Keldar/Data/PinAction.h"
#include "Keldar/Data/QuickLookAction.h"
#include "Keldar/Data/RemoveFavouriteAction.h"
#include "Keldar/Data/RemoveFromWorkspaceAction.h"
#include "Keldar/Data/RenameNotebookAction.h"
#include "Keldar/Data/RenameSavedSearchAction.h"
#include "Keldar/Data/RenameUserAction.h"
#include "Keldar/Data/RenameWorkspaceAction.h"
#include "Keldar/Data/RenameWorkspaceFolderAction.h"
#include "Keldar/Data/SaveSearchAction.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Data/ServerNodeAction.h"
#include "Keldar/Data/SyncLibraryAction.h"
#include "Keldar/Data/UnpinAction.h"
#include "Keldar/Data/UnsaveSearchAction.h"
#include "Keldar/Data/UploadAction.h"
#include "Keldar/Data/UserMetadata.h"
#include "Keldar/Data/UserActionFactories.h"
#include "Keldar/ExtendedConfiguration.h"
#include "Keldar/Generated/ServerModel/CitrixSettingsDTO.h"
#include "Keldar/Generated/ServerModel/LibraryDTO.h"
#include "Keldar/Server/Server.h"
#include "Keldar/ServerModelImpl/NodePolicy.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Ostrum/Contains.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"

#include <boost/make_shared.hpp>

namespace {

const char* const kNodeActionManagerChannel = "NodeAction";

// Action must be constructible from a node pointer alone. Appending at the end makes the order of
// the calls the order in which actions are offered.
template <class Action>
void managerAppend(NodeActionList& list, const NodePtr& node)
{
    list.push_back(boost::make_shared<Action>(node));
}

// Appends the action with the node's message as its warning, when there is one.
template <class Action>
void managerAppendWarned(NodeActionList& list, const NodePtr& node, const std::string& message)
{
    const auto action = boost::make_shared<Action>(node);
    // With an empty message the setter is not called, so the action keeps whatever warning it was
    // constructed with.
    if (!message.empty()) {
        action->setWarningMessage(message);
    }
    list.push_back(action);
}

// The probe is a user action that is asked only whether it is ready; what enters the list is a
// separate ServerAction built from the server and the nodes. An empty probe, which the create
// methods return for a missing node, adds nothing.
template <class ServerAction, class Probe>
void managerAppendIfReady(NodeActionList& list, const boost::shared_ptr<Probe>& probe,
                          const boost::shared_ptr<Server>& server, const NodeList& nodes)
{
    if (probe && probe->isReadyToOffer()) {
        list.push_back(boost::make_shared<ServerAction>(server, nodes));
    }
}

} // namespace

NodeActionManagerPtr NodeActionManager::make(const boost::shared_ptr<DataStore>& dataStore)
{
    return boost::make_shared<NodeActionManagerImpl>(dataStore);
}

NodeActionManagerImpl::NodeActionManagerImpl(const boost::shared_ptr<DataStore>& dataStore)
    : HasDataStoreRef(dataStore)
{
}

NodeActionList NodeActionManagerImpl::getActionsForNode(boost::shared_ptr<Node> node,
                                                        LogicalUserInterfaceElement element)
{
    NodeList nodes;
    // An empty node leaves the list empty instead of putting a null into it, so the call below
    // returns no actions.
    if (node) {
        nodes.push_back(std::move(node));
    }
    return getActionsForNodes(std::move(nodes), element);
}

// The menu test comes before the size test, so a menu request reaches getActionsForMenu whatever
// the size of the selection. Three nodes asked for ItemPreview match neither test and get an empty
// list.
NodeActionList NodeActionManagerImpl::getActionsForNodes(NodeList nodes, LogicalUserInterfaceElement element)
{
    if (nodes.empty()) {
        return {};
    }
    if (element == LogicalUserInterfaceElement::ItemContextMenu || element == LogicalUserInterfaceElement::ItemMenu) {
        return getActionsForMenu(nodes, false);
    }
    if (nodes.size() == 1) {
        // shared_from_this needs the manager to be owned by a shared_ptr, which make() ensures.
        // The pointer is handed on so that getServerActions can call the create methods through
        // the manager interface.
        return getSingleNodeActions(shared_from_this(), nodes.front(), element);
    }
    return {};
}

// Offers a preview for a selection of exactly one file and nothing otherwise: two files, or one
// folder, give an empty list. The server is only tested for presence here, but without it even the
// preview is withheld.
NodeActionList NodeActionManagerImpl::getActionsForMenu(const NodeList& nodes, bool /*unused*/)
{
    if (!Application::sharedInstance().getServer()) {
        ZYR_ERROR(kNodeActionManagerChannel, "{0}", "getActionsForMenu: Server not available!");
        return {};
    }
    NodeActionList actions;
    // The selection comes from the caller and may hold a null, so the pointer is tested before
    // isFile.
    if (nodes.size() == 1 && nodes.front() && nodes.front()->isFile()) {
        managerAppend<QuickLookAction>(actions, nodes.front());
    }
    return actions;
}

// Gives the preview action on desktop devices only. Unless allowNonFiles is set, the node is
// dereferenced there and must not be empty.
NodeActionList NodeActionManagerImpl::getActionsForPreviewPane(const boost::shared_ptr<Node>& node,
                                                               bool allowNonFiles)
{
    if (!DeviceInfo::sharedInstance().isDesktop()) {
        return {};
    }
    if (!allowNonFiles && !node->isFile()) {
        return {};
    }
    NodeActionList actions;
    managerAppend<QuickLookAction>(actions, node);
    return actions;
}

// Builds a throwaway user action for each operation to learn whether it can be offered, and
// appends the channel action for those that are ready. The result keeps the order delete, create
// folder, copy, move, rename, with gaps closed up.
NodeActionList NodeActionManagerImpl::getServerActions(const NodeActionManagerPtr& manager,
                                                       const boost::shared_ptr<Server>& server,
                                                       const boost::shared_ptr<Node>& node)
{
    const NodeList nodes{node};
    NodeActionList actions;
    managerAppendIfReady<DeleteChannelNodeAction>(actions, manager->createDeleteAction(nodes, ""), server, nodes);
    managerAppendIfReady<CreateFolderChannelNodeAction>(actions, manager->createCreateFolderAction(node, ""), server,
                                                        nodes);
    // This probe and the next come from the same create method without a clipboard; only the style
    // tells them apart, Copy leading to the copy action and Cut to the move action.
    managerAppendIfReady<CopyNodeChannelNodeAction>(
        actions, manager->createCutCopyAction(nodes, ClipboardActionStyle::Copy, {}), server,
        nodes);
    managerAppendIfReady<MoveNodeChannelNodeAction>(
        actions, manager->createCutCopyAction(nodes, ClipboardActionStyle::Cut, {}), server,
        nodes);
    managerAppendIfReady<RenameNodeChannelNodeAction>(actions, manager->createRenameAction(node, ""), server, nodes);
    return actions;
}

// The two lists must be different objects, because inserting a vector's own range into itself is
// undefined.
void NodeActionManagerImpl::addAll(NodeActionList& list, const NodeActionList& more)
{
    list.insert(list.end(), more.begin(), more.end());
}

// An empty list contains no null, so the create methods that use this check refuse a list with one
// missing node but still accept a list with no nodes.
bool NodeActionManagerImpl::containsNull(const NodeList& nodes) const
{
    return Zyr::contains(nodes, NodePtr());
}

// Builds the full list for one node. The early returns give no actions at all, not even preview or
// server ones; after them the rows only append, so moving a row changes the order the user is
// offered.
NodeActionList NodeActionManagerImpl::getSingleNodeActions(const NodeActionManagerPtr& manager,
                                                           const boost::shared_ptr<Node>& node,
                                                           LogicalUserInterfaceElement element)
{
    if (!node) {
        return {};
    }
    const NodeID& id = node->getID();
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        ZYR_ERROR(kNodeActionManagerChannel, "getActionsFor {0}: Server not available!", *node);
        return {};
    }
    // A missing policy is a null dereference that leaves the call.
    const SecurityPolicyConstPtr securityPolicy = server->getSecurityPolicy();
    const boost::shared_ptr<const NodePolicy> policy = securityPolicy->getNodePolicy(node);
    if (!policy) {
        return {};
    }
    const bool compound = id.isCompoundFileMember();
    // A compound file member counts as local even if the node itself does not, until a channel
    // node as its source overrides that. Such a member ends with local false, so it can pass the
    // Citrix test below, yet it still gets no link because that row tests compound as well.
    bool local = node->isLocalNode() || compound;
    if (const NodeIDPtr source = node->getSourceIDPtr()) {
        if (source->isChannelNode()) {
            local = false;
        }
    }
    if (id.getType() == NodeIDConcreteType<NodeIDTypes::FavouritesRoot_type>::type()) {
        return {};
    }

    NodeActionList actions;
    // Row 1: a library the server does not force to synchronise.
    if (id.isBrowseLibrary()) {
        const boost::shared_ptr<DataStore> dataStore = getDataStore();
        const boost::shared_ptr<SyncLibraries> libraries = dataStore ? dataStore->getSyncLibraries() : nullptr;
        if (libraries) {
            const auto library = libraries->getLibraryDTO(static_cast<long long>(id.getValue()));
            // A library with no DTO is treated as not forced, so synchronising is still offered
            // for it.
            if (!library || !library->getForcedSync()) {
                managerAppend<SyncLibraryAction>(actions, node);
            }
        }
    }
    // Rows 2 to 10: files. The print permission decides nothing here.
    if (node->isFile()) {
        // A notebook can be e-mailed, but the open-in, office and move rows exclude it; renaming
        // in this block is for notebooks alone.
        const bool notebook = id.isNotebookFile();
        const bool dataExists = node->isNodeDataExists();
        if (dataExists && policy->getAllowEmail() && DeviceInfo::sharedInstance().isConfiguredForEmail()) {
            managerAppendWarned<EmailAction>(actions, node, node->getEmailMsg());
        }
        if (!notebook && dataExists && policy->getAllowOpenIn()) {
            managerAppendWarned<OpenInAction>(actions, node, node->getOpenInMsg());
        }
        // The platform is asked last, so its check runs only for a file that has data and whose
        // policy allows document exchange.
        if (!notebook && dataExists && policy->getAllowURLDocumentExchange()
            && NodeAction::detail::showOffice2ActionFor(node)) {
            managerAppend<Office2Action>(actions, node);
        }
        // This asks the node itself and not the local flag. A local node whose source is a channel
        // node can therefore still be moved although local is false, while a compound member that
        // is not itself a local node cannot.
        if (!notebook && dataExists && node->isLocalNode()) {
            managerAppend<MoveAction>(actions, node);
        }
        if (policy->getAllowLinks() && !local && !compound && !node->isPdfAttachmentNode()) {
            managerAppend<CreateLinkAction>(actions, node);
        }
        // Folders are not handled here; those that are channel nodes get the same action in the
        // channel branch below.
        if (!id.isBrowseChannelNode() && !compound) {
            managerAppend<AddToWorkspaceAction>(actions, node);
        }
        // Uploading needs a local file that stands on its own and a server that accepts uploads of
        // some kind; the node's policy is not consulted.
        if (!compound && local && server->allowsAnyUploads()) {
            managerAppend<UploadAction>(actions, node);
        }
        if (!compound && local && notebook) {
            managerAppend<RenameNotebookAction>(actions, node);
        }
        const ExtendedConfigurationPtr extended = securityPolicy->getExtendedConfiguration();
        // The settings are dereferenced without a null test of their own, so hasCitrixSettings has
        // to be asked first.
        if (extended && extended->hasCitrixSettings() && extended->getCitrixSettings()->isEnableCitrixIntegration()
            && !local) {
            managerAppend<CitrixAction>(actions, node);
        }
    }
    // Rows 11 and 12: what was appended before a failure stays.
    try {
        const NodeIDListPtr holders
            = getDataStore()->getWorkspaceSource()->workspacesContainingNode(id.getHandle());
        // A node held by two workspaces gets two remove actions, one for each. The action must be
        // created inside the loop, as a shared one would leave both entries pointing at the last
        // workspace.
        for (const NodeIDPtr& workspace : *holders) {
            const auto remove = boost::make_shared<RemoveFromWorkspaceAction>(node);
            remove->setServer(server);
            remove->setRemoveFromNode(NodeFactory::sharedInstance().getNode(workspace));
            actions.push_back(remove);
        }
        // A saved search can be unsaved only when no workspace holds it; while one does, only the
        // remove actions are offered. This relies on the lookup above, so it belongs in the same
        // try block.
        if (id.isSavedSearch() && holders->empty()) {
            const auto unsave = boost::make_shared<UnsaveSearchAction>(node);
            unsave->setServer(server);
            unsave->setSearch(node->getSearch());
            actions.push_back(unsave);
        }
    } catch (...) {
        // The exception stops here so that the rows below still run. If resolving the third
        // workspace throws, the first two remove actions stay, and the third and any later ones
        // are absent.
        ZYR_LOG_EXCEPTION(kNodeActionManagerChannel, "Unexpected error getting workspace actions");
    }
    // Rows 13 to 21, exclusive branches.
    if (id.isChannelNode()) {
        const UserMetadata& user = node->getMetadata().getUserMetadata();
        // Each pair is a switch on the user's metadata: a favourite gets only the remove action
        // and any other channel node only the add action. The pin pair works the same way but is
        // limited to files.
        if (user.isFavourite()) {
            managerAppend<RemoveFavouriteAction>(actions, node);
        } else {
            managerAppend<AddFavouriteAction>(actions, node);
        }
        if (node->isFile()) {
            if (user.isPinned()) {
                managerAppend<UnpinAction>(actions, node);
            } else {
                managerAppend<PinAction>(actions, node);
            }
        }
        if (node->isFolder()) {
            managerAppend<AddToWorkspaceAction>(actions, node);
        }
    } else if (id.isWorkspace()) {
        // The order is deliberate to the list: a workspace starts with rename, whereas a workspace
        // folder in the next branch starts with adding a folder.
        managerAppend<RenameWorkspaceAction>(actions, node);
        managerAppend<AddWorkspaceFolderAction>(actions, node);
        managerAppend<DeleteWorkspaceAction>(actions, node);
    } else if (id.isWorkspaceFolder()) {
        managerAppend<AddWorkspaceFolderAction>(actions, node);
        managerAppend<RenameWorkspaceFolderAction>(actions, node);
        managerAppend<DeleteWorkspaceFolderAction>(actions, node);
    } else if (!node->getSearch()) {
        // If library management is not allowed, a browse channel node falls through to the library
        // test, and gets nothing from this branch unless its ID passes that one.
        if (id.isBrowseChannelNode() && securityPolicy->isAllowLibManagementInBrowse()) {
            managerAppend<BrowseNodeSyncAction>(actions, node);
        } else if (id.isBrowseLibrary()) {
            managerAppend<BrowseNodeManageAction>(actions, node);
        }
    } else {
        // The branch above took the nodes without a search, so the pointer is set here. A saveable
        // search that is not yet saved gets save and add to workspace, a saved one gets rename,
        // and one that is neither gets nothing.
        if (node->getSearch()->isSaveable() && !id.isSavedSearch()) {
            managerAppend<SaveSearchAction>(actions, node);
            managerAppend<AddToWorkspaceAction>(actions, node);
        }
        if (id.isSavedSearch()) {
            managerAppend<RenameSavedSearchAction>(actions, node);
        }
    }
    // Passing false limits the preview to files, so a folder gains nothing here even on a desktop
    // device.
    if (element == LogicalUserInterfaceElement::ItemActionList || element == LogicalUserInterfaceElement::ItemPreview) {
        addAll(actions, getActionsForPreviewPane(node, false));
    }
    // Server actions come last and are left out while the server is offline; the rows above do not
    // depend on this.
    if (server->isOnline()) {
        addAll(actions, getServerActions(manager, server, node));
    }
    return actions;
}

boost::shared_ptr<CutCopyUserAction> NodeActionManagerImpl::createCutCopyAction(const NodeList& nodes,
                                                                                ClipboardActionStyle style,
                                                                                const ClipboardHelperPtr& clipboard) const
{
    // One null among the nodes refuses the whole selection, not just that entry.
    return containsNull(nodes) ? nullptr : UserActionFactories::createCutCopyAction(nodes, style, clipboard);
}

boost::shared_ptr<CreateFolderUserAction>
NodeActionManagerImpl::createCreateFolderAction(const boost::shared_ptr<Node>& node, const std::string& path) const
{
    return node ? boost::make_shared<CreateFolderUserAction>(node, path) : nullptr;
}

boost::shared_ptr<DeleteUserAction> NodeActionManagerImpl::createDeleteAction(const NodeList& nodes,
                                                                              const std::string& path) const
{
    // getServerActions calls this with a list of one node and an empty path, so an empty path must
    // remain acceptable.
    return containsNull(nodes) ? nullptr : boost::make_shared<DeleteUserAction>(nodes, path);
}

boost::shared_ptr<DropUserAction> NodeActionManagerImpl::createDropAction(const boost::shared_ptr<Node>& node,
                                                                          const std::string& path,
                                                                          const ClipboardHelperPtr& clipboard) const
{
    // Only the node is checked; the path and the clipboard go to the factory as they came, even
    // when the clipboard is empty.
    return node ? UserActionFactories::createDropAction(node, path, clipboard) : nullptr;
}

boost::shared_ptr<OpenExternallyUserAction>
NodeActionManagerImpl::createOpenExternallyAction(const boost::shared_ptr<Node>& node) const
{
    return node ? UserActionFactories::createOpenExternallyAction(node) : nullptr;
}

boost::shared_ptr<PasteUserAction> NodeActionManagerImpl::createPasteAction(const boost::shared_ptr<Node>& node,
                                                                            const std::string& path,
                                                                            const ClipboardHelperPtr& clipboard) const
{
    return node ? UserActionFactories::createPasteAction(node, path, clipboard) : nullptr;
}

boost::shared_ptr<PreviewUserAction> NodeActionManagerImpl::createPreviewAction(const boost::shared_ptr<Node>& node) const
{
    return node ? UserActionFactories::createPreviewAction(node) : nullptr;
}

boost::shared_ptr<RenameUserAction> NodeActionManagerImpl::createRenameAction(const boost::shared_ptr<Node>& node,
                                                                              const std::string& path) const
{
    // Built directly, without a factory, and also used by getServerActions as a probe with an
    // empty path.
    return node ? boost::make_shared<RenameUserAction>(node, path) : nullptr;
}

boost::shared_ptr<AddToLibraryUserAction>
NodeActionManagerImpl::createAddToLibraryAction(const boost::shared_ptr<Node>& node, std::int64_t libraryId,
                                                const std::string& path) const
{
    // The library ID is passed on without a range or existence check, here and in the matching
    // remove method.
    return node ? UserActionFactories::createAddToLibraryAction(node, libraryId, path) : nullptr;
}

boost::shared_ptr<RemoveFromLibraryUserAction>
NodeActionManagerImpl::createRemoveFromLibraryAction(const boost::shared_ptr<Node>& node, std::int64_t libraryId,
                                                     const std::string& path) const
{
    return node ? UserActionFactories::createRemoveFromLibraryAction(node, libraryId, path) : nullptr;
}

boost::shared_ptr<CreateLinkUserAction>
NodeActionManagerImpl::createLinkUserAction(const boost::shared_ptr<Node>& node) const
{
    // The node's policy is not looked at here; getSingleNodeActions applies the link permission
    // only to the CreateLinkAction it lists.
    return node ? UserActionFactories::createLinkUserAction(node) : nullptr;
}
