/*
 * Bridges interface items to the core's actions: each factory turns items into nodes, path texts
 * and clipboard helpers, has the core's manager build an action, and wraps the result. The data
 * store is looked up anew on each factory call, so a wrapper can be had as soon as there is a
 * store, and a null result has to be expected before that. Once built, a wrapper keeps its one
 * action and answers queries by asking that action's facets, so answers can change between calls
 * as the action progresses.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeActionWrapperOSX.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ClipboardHelperOSX.h"

#include "Keldar/Data/AddToLibraryUserAction.h"
#include "Keldar/Data/CreateFolderUserAction.h"
#include "Keldar/Data/CutCopyUserAction.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/DeleteUserAction.h"
#include "Keldar/Data/DeviceLibraries.h"
#include "Keldar/Data/DeviceLibrary.h"
#include "Keldar/Data/NodeActionManager.h"
#include "Keldar/Data/OpenExternallyUserAction.h"
#include "Keldar/Data/PasteUserAction.h"
#include "Keldar/Data/PreviewUserAction.h"
#include "Keldar/Data/RemoveFromLibraryUserAction.h"
#include "Keldar/Data/RenameUserAction.h"
#include "Keldar/Data/ServerNodeAction.h"
#include "Keldar/Data/UserAction.h"
#include "Keldar/Util/ActionRequiringDialog.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Task/CallbackHelper.h"
#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/ModelExtensions/NodeItemPath.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/generated/Wrappers/Datastore.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdio>

namespace {

const char* const kWrapperChannel = "NodeActionWrapperOSX";
const char* const kGeneralFailure = "An error occurred performing this operation.";
const char* const kNewLibraryName = "New Library...";

// The core's data store behind the bridge's application, copied out of its
// box; empty before login.
boost::shared_ptr<DataStore> coreDataStore()
{
    const std::shared_ptr<Pontrel::DataStore> wrapper = Pontrel::getApp()->getDataStore();
    // getUnsafePtr() carries no type, so this cast relies on the bridge having boxed its store in
    // a SomePtr. The local wrapper keeps the bridge's store object referenced while the box is
    // read.
    const auto* box = wrapper ? static_cast<const SomePtr*>(wrapper->getUnsafePtr()) : nullptr;
    return box ? box->get<DataStore>() : boost::shared_ptr<DataStore>();
}

NodeActionManagerPtr actionManager()
{
    const boost::shared_ptr<DataStore> store = coreDataStore();
    return store ? store->getNodeActionManager() : NodeActionManagerPtr();
}

NodePtr nodeOf(const NodeActionWrapperOSX::ItemPtr& item)
{
    return item ? NodeItemCore2::nodePtr(*item) : NodePtr();
}

ClipboardHelperPtr clipboardOver(std::shared_ptr<Pasteboard> pasteboard)
{
    return boost::make_shared<ClipboardHelperOSX>(std::move(pasteboard));
}

ClipboardHelperPtr generalClipboard()
{
    return clipboardOver(std::make_shared<ClipboardPasteboard>());
}

// Inherits the all-or-nothing rule of nodesFromNodeItems(): one item without a node makes the
// whole list empty, and the manager is then called with that empty list.
NodeList nodeListOf(const NodeActionWrapperOSX::Items& items)
{
    const auto nodes = NodeActionWrapperOSX::nodesFromNodeItems(items);
    return NodeList(nodes.begin(), nodes.end());
}

// A factory call of the manager, none without a data store.
template <class Make>
NodeActionWrapperOSX::Ptr made(Make make)
{
    // Held in a local so the manager stays alive while make uses the reference. Two cases end in
    // null: no manager, and a manager that returns an empty action. Since make runs before this
    // returns, the factories can capture their parameters by reference.
    const NodeActionManagerPtr manager = actionManager();
    return manager ? NodeActionWrapperOSX::modelWithUserAction(make(*manager)) : nullptr;
}

} // namespace

NodeActionWrapperOSX::NodeActionWrapperOSX(boost::shared_ptr<ActionBase> action) : action_(std::move(action)) {}

NodeActionWrapperOSX::Ptr NodeActionWrapperOSX::modelWithAction(const boost::shared_ptr<ActionBase>& action)
{
    // An empty reference still gives a non-null wrapper here, so a caller can't tell from the
    // pointer alone that there is an action; modelWithUserAction() gives null instead.
    return std::make_shared<NodeActionWrapperOSX>(action);
}

NodeActionWrapperOSX::Ptr NodeActionWrapperOSX::modelWithUserAction(const boost::shared_ptr<UserAction>& action)
{
    return action ? std::make_shared<NodeActionWrapperOSX>(action) : nullptr;
}

std::string NodeActionWrapperOSX::name() const
{
    return action_ ? action_->name() : std::string();
}

std::string NodeActionWrapperOSX::icon() const
{
    return action_ ? action_->icon() : std::string();
}

std::string NodeActionWrapperOSX::typeName() const
{
    const auto nodeAction = getNodeAction();
    return nodeAction ? nodeAction->typeName() : std::string();
}

std::string NodeActionWrapperOSX::warningMessage() const
{
    const auto nodeAction = getNodeAction();
    return nodeAction ? nodeAction->getWarningMessage() : std::string();
}

void NodeActionWrapperOSX::setWarningMessage(const std::string& message)
{
    // Two cases leave the message unset: no action at all, which is logged, and an action without
    // a node facet, which is passed over quietly.
    if (!action_) {
        ZYR_WARN(kWrapperChannel, "{0}", "Unable to set warning message - no NodeAction wrapped!");
        return;
    }
    if (const auto nodeAction = getNodeAction()) {
        nodeAction->setWarningMessage(message);
    }
}

std::string NodeActionWrapperOSX::getDialogTitle() const
{
    if (!action_) {
        return std::string();
    }
    // A missing dialog facet falls back to the action's name, but a dialog whose title is empty
    // gives the empty title.
    const auto dialog = action_->actionRequiringDialog();
    return dialog ? dialog->getDialogTitle() : action_->name();
}

void NodeActionWrapperOSX::execute()
{
    // Readiness is not looked at here; a caller that cares asks isReadyToExecute() first.
    if (!action_) {
        ZYR_ERROR(kWrapperChannel, "{0}", "Unable to execute - no NodeAction wrapped!");
        return;
    }
    action_->execute();
}

bool NodeActionWrapperOSX::isReadyToOffer() const
{
    // False covers both an action that is not ready and one without a user facet, such as a
    // wrapper made from an empty reference.
    const auto userAction = getUserAction();
    return userAction && userAction->isReadyToOffer();
}

bool NodeActionWrapperOSX::isReadyToExecute() const
{
    const auto userAction = getUserAction();
    return userAction && userAction->isReadyToExecute();
}

bool NodeActionWrapperOSX::hasSucceeded() const
{
    const auto userAction = getUserAction();
    return userAction && userAction->getSucceeded();
}

std::string NodeActionWrapperOSX::progressDialogueMessage() const
{
    // Each link may be missing: the user facet, then its server action. The chain stops at the
    // first gap and gives an empty text.
    const auto userAction = getUserAction();
    const auto serverAction = userAction ? userAction->getServerAction() : boost::shared_ptr<ServerNodeAction>();
    return serverAction ? serverAction->getProgressDialogueMessage() : std::string();
}

std::string NodeActionWrapperOSX::errorMessage() const
{
    const auto userAction = getUserAction();
    const std::string message = userAction ? userAction->getErrorMessage() : std::string();
    // An empty message is the sole test, so an action that has not failed gets the general text as
    // well. Check hasSucceeded() before showing this.
    return message.empty() ? std::string(kGeneralFailure) : message;
}

std::string NodeActionWrapperOSX::description() const
{
    char address[64];
    std::snprintf(address, sizeof address, "<NodeActionWrapperOSX: %p>", static_cast<const void*>(this));
    return std::string(address) + " - " + name();
}

boost::shared_ptr<NodeAction> NodeActionWrapperOSX::getNodeAction() const
{
    return action_ ? action_->nodeAction() : boost::shared_ptr<NodeAction>();
}

boost::shared_ptr<UserAction> NodeActionWrapperOSX::getUserAction() const
{
    return action_ ? action_->userAction() : boost::shared_ptr<UserAction>();
}

NodeActionWrapperOSX::ActionsByName NodeActionWrapperOSX::getAllowedActionsForNodeItem(const ItemPtr& item)
{
    ActionsByName allowed;
    const NodePtr node = nodeOf(item);
    // The manager is fetched just when there is a node, so the single test below covers a null
    // item, an item without a node and an absent data store.
    const NodeActionManagerPtr manager = node ? actionManager() : NodeActionManagerPtr();
    if (!manager) {
        return allowed;
    }
    for (const auto& action : manager->getActionsForNode(node, LogicalUserInterfaceElement::ItemActionList)) {
        // The name becomes the map key, and getQuickLookActionOrNil() finds its action by it, so a
        // nameless action could not be told from another.
        if (!action || action->name().empty()) {
            continue;
        }
        // The map sorts by name, so the order in which the manager listed the actions is lost to
        // whoever iterates over the result.
        allowed[action->name()] = modelWithAction(action);
    }
    return allowed;
}

NodeActionWrapperOSX::Ptr NodeActionWrapperOSX::getQuickLookActionOrNil(const ActionsByName& actions)
{
    const auto found = actions.find(NodeAction::QUICKLOOK_NAME);
    return found == actions.end() ? nullptr : found->second;
}

NodeActionWrapperOSX::Items NodeActionWrapperOSX::getSelectedNodeAsArray(const ItemPtr& item)
{
    // A null item gives an array of one null, not an empty array; nodesFromNodeItems() then turns
    // that into an empty list.
    return Items{item};
}

std::vector<NodePtr> NodeActionWrapperOSX::nodesFromNodeItems(const Items& items)
{
    std::vector<NodePtr> nodes;
    for (const ItemPtr& item : items) {
        NodePtr node = nodeOf(item);
        if (!node) {
            // Drops the nodes gathered so far. With three items of which the second has no node,
            // the result is empty rather than one or two nodes, so an action never runs on part of
            // a selection unnoticed.
            return {};
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

std::string NodeActionWrapperOSX::libraryPathFor(const ItemPtr& item)
{
    // The core takes a top item's location as empty, not as the item's "/".
    return item && item->parent() ? item->pathToLocation() : std::string();
}

std::string NodeActionWrapperOSX::libraryPathForFirst(const Items& items)
{
    // The first item's location stands for the whole list, so the order of the items matters when
    // they come from different places.
    return items.empty() ? std::string() : libraryPathFor(items.front());
}

std::string NodeActionWrapperOSX::pathFor(const ItemPtr& item)
{
    return item ? item->fullPath() : std::string();
}

NodeActionWrapperOSX::Ptr NodeActionWrapperOSX::createCopyActionForNodes(const Items& items)
{
    return made([&](NodeActionManager& manager) {
        return manager.createCutCopyAction(nodeListOf(items), ClipboardActionStyle::Copy, generalClipboard());
    });
}

NodeActionWrapperOSX::Ptr NodeActionWrapperOSX::createCutActionForNodes(const Items& items)
{
    return made([&](NodeActionManager& manager) {
        return manager.createCutCopyAction(nodeListOf(items), ClipboardActionStyle::Cut, generalClipboard());
    });
}

NodeActionWrapperOSX::Ptr NodeActionWrapperOSX::createDragActionForNodes(const Items& items,
                                                                         const std::shared_ptr<Pasteboard>& pasteboard)
{
    return made([&](NodeActionManager& manager) {
        // The nodes go to the pasteboard of this drag, which leaves the general clipboard used by
        // copy and cut out of it.
        return manager.createCutCopyAction(nodeListOf(items), ClipboardActionStyle::Drag, clipboardOver(pasteboard));
    });
}

NodeActionWrapperOSX::Ptr NodeActionWrapperOSX::createCreateFolderAction(const ItemPtr& item)
{
    return made([&](NodeActionManager& manager) {
        return manager.createCreateFolderAction(nodeOf(item), libraryPathFor(item));
    });
}

NodeActionWrapperOSX::Ptr NodeActionWrapperOSX::createDeleteAction(const Items& items)
{
    return made([&](NodeActionManager& manager) {
        return manager.createDeleteAction(nodeListOf(items), libraryPathForFirst(items));
    });
}

NodeActionWrapperOSX::Ptr NodeActionWrapperOSX::createPasteAction(const ItemPtr& item)
{
    return made([&](NodeActionManager& manager) {
        return manager.createPasteAction(nodeOf(item), libraryPathFor(item), generalClipboard());
    });
}

NodeActionWrapperOSX::Ptr NodeActionWrapperOSX::createDropAction(const ItemPtr& item,
                                                                 const std::shared_ptr<Pasteboard>& pasteboard)
{
    return made([&](NodeActionManager& manager) {
        // Passes the item's own full path, where createPasteAction() passes the text from
        // libraryPathFor(). The two differ most plainly for a top item: paste hands over an empty
        // text, drop hands over fullPath(). Don't swap one helper for the other.
        return manager.createDropAction(nodeOf(item), pathFor(item), clipboardOver(pasteboard));
    });
}

NodeActionWrapperOSX::Ptr NodeActionWrapperOSX::createPreviewAction(const ItemPtr& item)
{
    return made([&](NodeActionManager& manager) { return manager.createPreviewAction(nodeOf(item)); });
}

NodeActionWrapperOSX::Ptr NodeActionWrapperOSX::createOpenExternallyAction(const ItemPtr& item)
{
    return made([&](NodeActionManager& manager) { return manager.createOpenExternallyAction(nodeOf(item)); });
}

NodeActionWrapperOSX::Ptr NodeActionWrapperOSX::createRenameAction(const ItemPtr& item)
{
    return made([&](NodeActionManager& manager) {
        return manager.createRenameAction(nodeOf(item), libraryPathFor(item));
    });
}

NodeActionWrapperOSX::Ptr NodeActionWrapperOSX::createAddToNewLibraryActionForNode(const ItemPtr& item)
{
    return made([&](NodeActionManager& manager) {
        // The 0 and the fixed name take the places where createAddToLibraryActionsForNode() passes
        // an existing library's id and name.
        return manager.createAddToLibraryAction(nodeOf(item), 0, kNewLibraryName);
    });
}

bool NodeActionWrapperOSX::libraryNameLess(const std::string& a, const std::string& b)
{
    // Folds 'b' (98) to 98 - 97 + 65 = 66, the value of 'B'. The explicit signed char keeps the
    // order the same on platforms where plain char is unsigned: a UTF-8 lead byte 0xC3 counts as
    // -61 and so sorts before 'A' (65). An underscore (95) sorts after all letters, as 'z' folds
    // to 90.
    const auto key = [](char c) {
        return static_cast<signed char>(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    };
    // "Art" comes before "art list" as its prefix. "art" and "ART" are equivalent, and std::sort
    // promises no order between such names.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return key(x) < key(y); });
}

std::vector<NodeActionWrapperOSX::Ptr>
NodeActionWrapperOSX::createAddToLibraryActionsForNode(const ItemPtr& item, bool forSyncedLibraries,
                                                       bool forOnlineLibraries)
{
    std::vector<Ptr> wrappers;
    const boost::shared_ptr<DataStore> store = coreDataStore();
    const auto deviceLibraries = store ? store->getDeviceLibraries() : boost::shared_ptr<DeviceLibraries>();
    const NodeActionManagerPtr manager = store ? store->getNodeActionManager() : NodeActionManagerPtr();
    // The list is tested for null before withLibraryList() hands it out as a reference.
    if (!deviceLibraries || !manager || !deviceLibraries->getLibraryList()) {
        return wrappers;
    }
    std::vector<boost::shared_ptr<DeviceLibrary>> libraries;
    // Copies the pointers out, so the sort below leaves the core's own list in its order, and the
    // libraries stay referenced while actions are made for them outside the callback.
    deviceLibraries->withLibraryList([&](DeviceLibraries::LibraryList& list) {
        libraries.assign(list.begin(), list.end());
    });
    std::sort(libraries.begin(), libraries.end(), [](const auto& a, const auto& b) {
        return libraryNameLess(a->getName(), b->getName());
    });
    const NodePtr node = nodeOf(item);
    for (const auto& library : libraries) {
        // With forSyncedLibraries alone, a library on the device passes and the others drop out;
        // with both flags each library passes this test; with neither the result is empty.
        const bool wanted = (forSyncedLibraries && library->isOnDevice()) ||
                            (forOnlineLibraries && !library->isOnDevice());
        if (!wanted || !library->isEditable()) {
            continue;
        }
        // A library for which the manager makes no action is left out, so the array holds no null
        // wrappers.
        if (Ptr wrapper = modelWithUserAction(
                manager->createAddToLibraryAction(node, library->getIden(), library->getName()))) {
            wrappers.push_back(std::move(wrapper));
        }
    }
    return wrappers;
}

NodeActionWrapperOSX::Ptr NodeActionWrapperOSX::createRemoveFromLibraryActionForNode(const ItemPtr& item)
{
    // made() tests for the store too, but this test comes first so that no path is built without
    // one.
    if (!item || !coreDataStore()) {
        return nullptr;
    }
    // The path runs from the root down: its first library is the one
    // nearest the root.
    const std::shared_ptr<Pontrel::NodeItemPath> path = item->pathFromAncestor(Pontrel::NodeItem::rootItem());
    ItemPtr library;
    // Stops at the first match: on a path of root, library A, folder, library B, the action names
    // A. Going on to the end would pick B.
    for (const ItemPtr& step : path->nodeItems()) {
        if (step && step->isLibrary()) {
            library = step;
            break;
        }
    }
    if (!library) {
        return nullptr;
    }
    const NodeIDPtr libraryId = NodeItemCore2::nodeIDPtr(*library);
    return made([&](NodeActionManager& manager) {
        // The node is the item's own, while the id and title are those of the library found on the
        // way to it.
        return manager.createRemoveFromLibraryAction(nodeOf(item), libraryId->getValue(), library->title());
    });
}
