#pragma once
// NodeActionWrapperOSX: the desktop interface's handle on one core action.
// It turns interface objects into the core's arguments (which node, which
// path text, which clipboard style, which pasteboard) and shows one action's
// texts and flags; which actions apply and what they do stay the core's.
// Nothing is cached: every query asks the action for its facets again.
// A wrapper without an action answers empty texts and false flags.
//
// Threads: the GUI thread only (the factories make clipboards over Qt's).

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ActionBase;
class NodeAction;
class UserAction;
class Node;
class Pasteboard;

namespace Pontrel {
class NodeItem;
}

class NodeActionWrapperOSX {
public:
    using Ptr = std::shared_ptr<NodeActionWrapperOSX>;
    using ItemPtr = std::shared_ptr<Pontrel::NodeItem>;
    using Items = std::vector<ItemPtr>;
    // Allowed actions by name.
    using ActionsByName = std::map<std::string, Ptr>;

    explicit NodeActionWrapperOSX(boost::shared_ptr<ActionBase> action);

    // A wrapper of the reference, also of an empty one.
    static Ptr modelWithAction(const boost::shared_ptr<ActionBase>& action);
    // None for an empty reference.
    static Ptr modelWithUserAction(const boost::shared_ptr<UserAction>& action);

    std::string name() const;
    std::string icon() const;
    std::string typeName() const;
    std::string warningMessage() const;
    void setWarningMessage(const std::string& message);
    // The dialog facet's title, else the name.
    std::string getDialogTitle() const;
    // Runs the action on the calling thread.
    void execute();
    bool isReadyToOffer() const;
    bool isReadyToExecute() const;
    bool hasSucceeded() const;
    // The running server action's progress text; empty before there is one.
    std::string progressDialogueMessage() const;
    // The action's error text, or a general one when it has none.
    std::string errorMessage() const;
    std::string description() const;

    // The wrapped action's facets; empty when it lacks one (or there is no
    // action).
    boost::shared_ptr<NodeAction> getNodeAction() const;
    boost::shared_ptr<UserAction> getUserAction() const;
    const boost::shared_ptr<ActionBase>& action() const { return action_; }

    // What the core allows on the item in its action list; empty without a
    // node or a data store. A later action of an equal name replaces one.
    static ActionsByName getAllowedActionsForNodeItem(const ItemPtr& item);
    static Ptr getQuickLookActionOrNil(const ActionsByName& actions);
    static Items getSelectedNodeAsArray(const ItemPtr& item);
    // One node per item in order; empty as soon as one item has no node.
    static std::vector<boost::shared_ptr<Node>> nodesFromNodeItems(const Items& items);
    // The item's parent location as a path text (empty for a top item).
    static std::string libraryPathFor(const ItemPtr& item);
    static std::string libraryPathForFirst(const Items& items);
    // The item's own path text.
    static std::string pathFor(const ItemPtr& item);

    // Factories over the data store's node action manager; none (an empty
    // array) without a data store.
    static Ptr createCopyActionForNodes(const Items& items);
    static Ptr createCutActionForNodes(const Items& items);
    static Ptr createDragActionForNodes(const Items& items, const std::shared_ptr<Pasteboard>& pasteboard);
    static Ptr createCreateFolderAction(const ItemPtr& item);
    static Ptr createDeleteAction(const Items& items);
    static Ptr createPasteAction(const ItemPtr& item);
    static Ptr createDropAction(const ItemPtr& item, const std::shared_ptr<Pasteboard>& pasteboard);
    static Ptr createPreviewAction(const ItemPtr& item);
    static Ptr createOpenExternallyAction(const ItemPtr& item);
    static Ptr createRenameAction(const ItemPtr& item);
    static Ptr createAddToNewLibraryActionForNode(const ItemPtr& item);
    // Editable libraries in name order (see the source for the order), the
    // ones on the device, the others or both as the flags ask.
    static std::vector<Ptr> createAddToLibraryActionsForNode(const ItemPtr& item, bool forSyncedLibraries,
                                                             bool forOnlineLibraries);
    // Names the library nearest the root on the item's path; none outside
    // every library.
    static Ptr createRemoveFromLibraryActionForNode(const ItemPtr& item);

    // The add-to-library order of two names: ASCII letters upper-cased,
    // bytes compared as signed 8-bit values, a prefix first.
    static bool libraryNameLess(const std::string& a, const std::string& b);

private:
    const boost::shared_ptr<ActionBase> action_;
};
