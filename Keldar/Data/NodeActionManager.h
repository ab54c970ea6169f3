#pragma once
// NodeActionManager: the data store's register of the actions the user can
// take on nodes: which actions a node or a selection offers in a given
// place of the user interface, in the order they are offered, and the
// makers of the user actions (each refuses with an empty pointer when a
// node is missing). Not a node source. It keeps no state between calls;
// any thread may call it.

#include "Keldar/Data/ActionOnMultipleNodes.h"
#include "Keldar/Data/LogicalUserInterfaceElement.h"
#include "Keldar/Data/NodeAction.h"
#include "Keldar/Util/ClipboardHelper.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

class AddToLibraryUserAction;
class CreateFolderUserAction;
class CreateLinkUserAction;
class CutCopyUserAction;
class DataStore;
class DeleteUserAction;
class DropUserAction;
class NodeActionManager;
class OpenExternallyUserAction;
class PasteUserAction;
class PreviewUserAction;
class RemoveFromLibraryUserAction;
class RenameUserAction;

using ClipboardHelperPtr = boost::shared_ptr<ClipboardHelper>;
using NodeActionManagerPtr = boost::shared_ptr<NodeActionManager>;

class NodeActionManager : public Zyr::Component {
public:
    // The actions of one node (none for an empty one).
    virtual NodeActionList getActionsForNode(boost::shared_ptr<Node> node, LogicalUserInterfaceElement element) = 0;
    virtual NodeActionList getActionsForNodes(NodeList nodes, LogicalUserInterfaceElement element) = 0;

    // The user actions, made from the arguments unchanged. The path is the
    // selected item's location as the user interface shows it.
    virtual boost::shared_ptr<CutCopyUserAction> createCutCopyAction(const NodeList& nodes, ClipboardActionStyle style,
                                                                     const ClipboardHelperPtr& clipboard) const = 0;
    virtual boost::shared_ptr<CreateFolderUserAction> createCreateFolderAction(const boost::shared_ptr<Node>& node,
                                                                               const std::string& path) const = 0;
    virtual boost::shared_ptr<DeleteUserAction> createDeleteAction(const NodeList& nodes,
                                                                   const std::string& path) const = 0;
    virtual boost::shared_ptr<DropUserAction> createDropAction(const boost::shared_ptr<Node>& node,
                                                               const std::string& path,
                                                               const ClipboardHelperPtr& clipboard) const = 0;
    virtual boost::shared_ptr<OpenExternallyUserAction>
    createOpenExternallyAction(const boost::shared_ptr<Node>& node) const = 0;
    virtual boost::shared_ptr<PasteUserAction> createPasteAction(const boost::shared_ptr<Node>& node,
                                                                 const std::string& path,
                                                                 const ClipboardHelperPtr& clipboard) const = 0;
    virtual boost::shared_ptr<PreviewUserAction> createPreviewAction(const boost::shared_ptr<Node>& node) const = 0;
    virtual boost::shared_ptr<RenameUserAction> createRenameAction(const boost::shared_ptr<Node>& node,
                                                                   const std::string& path) const = 0;
    virtual boost::shared_ptr<AddToLibraryUserAction>
    createAddToLibraryAction(const boost::shared_ptr<Node>& node, std::int64_t libraryId,
                             const std::string& path) const = 0;
    virtual boost::shared_ptr<RemoveFromLibraryUserAction>
    createRemoveFromLibraryAction(const boost::shared_ptr<Node>& node, std::int64_t libraryId,
                                  const std::string& path) const = 0;
    virtual boost::shared_ptr<CreateLinkUserAction> createLinkUserAction(const boost::shared_ptr<Node>& node) const = 0;

    ~NodeActionManager() override = default;

    // The production manager of the data store (NodeActionManagerImpl).
    static NodeActionManagerPtr make(const boost::shared_ptr<DataStore>& dataStore);
};
