#pragma once
// NodeActionManagerImpl: the data store's node action manager. It holds
// only a weak reference to its data store and computes every answer afresh
// from the node, the server, its security policy and the data store's
// sources; the actions it answers are new objects owned by the caller.
// No lock of its own; any thread may call it.

#include "Keldar/Data/NodeActionManager.h"
#include "Keldar/Server/ServerRef.h"

#include <boost/enable_shared_from_this.hpp>

class Server;

class NodeActionManagerImpl : public NodeActionManager,
                              public boost::enable_shared_from_this<NodeActionManagerImpl>,
                              public HasDataStoreRef {
public:
    explicit NodeActionManagerImpl(const boost::shared_ptr<DataStore>& dataStore);

    NodeActionList getActionsForNode(boost::shared_ptr<Node> node, LogicalUserInterfaceElement element) override;
    NodeActionList getActionsForNodes(NodeList nodes, LogicalUserInterfaceElement element) override;

    boost::shared_ptr<CutCopyUserAction> createCutCopyAction(const NodeList& nodes, ClipboardActionStyle style,
                                                             const ClipboardHelperPtr& clipboard) const override;
    boost::shared_ptr<CreateFolderUserAction> createCreateFolderAction(const boost::shared_ptr<Node>& node,
                                                                       const std::string& path) const override;
    boost::shared_ptr<DeleteUserAction> createDeleteAction(const NodeList& nodes,
                                                           const std::string& path) const override;
    boost::shared_ptr<DropUserAction> createDropAction(const boost::shared_ptr<Node>& node, const std::string& path,
                                                       const ClipboardHelperPtr& clipboard) const override;
    boost::shared_ptr<OpenExternallyUserAction>
    createOpenExternallyAction(const boost::shared_ptr<Node>& node) const override;
    boost::shared_ptr<PasteUserAction> createPasteAction(const boost::shared_ptr<Node>& node, const std::string& path,
                                                         const ClipboardHelperPtr& clipboard) const override;
    boost::shared_ptr<PreviewUserAction> createPreviewAction(const boost::shared_ptr<Node>& node) const override;
    boost::shared_ptr<RenameUserAction> createRenameAction(const boost::shared_ptr<Node>& node,
                                                           const std::string& path) const override;
    boost::shared_ptr<AddToLibraryUserAction> createAddToLibraryAction(const boost::shared_ptr<Node>& node,
                                                                       std::int64_t libraryId,
                                                                       const std::string& path) const override;
    boost::shared_ptr<RemoveFromLibraryUserAction>
    createRemoveFromLibraryAction(const boost::shared_ptr<Node>& node, std::int64_t libraryId,
                                  const std::string& path) const override;
    boost::shared_ptr<CreateLinkUserAction> createLinkUserAction(const boost::shared_ptr<Node>& node) const override;

    // The single-node decision table; the probes of the server actions go
    // through the given manager's factories.
    NodeActionList getSingleNodeActions(const NodeActionManagerPtr& manager, const boost::shared_ptr<Node>& node,
                                        LogicalUserInterfaceElement element);
    // Quick look for exactly one file, with a current server; the flag is
    // not used.
    NodeActionList getActionsForMenu(const NodeList& nodes, bool unused);
    // Quick look on a desktop for a file, or for any node with the flag.
    NodeActionList getActionsForPreviewPane(const boost::shared_ptr<Node>& node, bool allowNonFiles);
    // The server actions whose probing user actions are ready to offer, in
    // the order delete, create folder, copy, move, rename.
    NodeActionList getServerActions(const NodeActionManagerPtr& manager, const boost::shared_ptr<Server>& server,
                                    const boost::shared_ptr<Node>& node);
    static void addAll(NodeActionList& list, const NodeActionList& more);
    bool containsNull(const NodeList& nodes) const;
};
