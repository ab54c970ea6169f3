#pragma once
// WorkspaceSource: the data store's workspaces and workspace folders, kept
// in memory as one model and written to its data file by save. Editing
// operations take a Saver and never write the file themselves: a caller
// holds one Saver across all of its changes, so the file is written once,
// when the last copy of that Saver ends; two Savers write twice. This is the
// part the node model and the other subsystems reach. Any thread may call
// it; the model has its own lock.
//
// Node source and child lister of the classes WorkspaceRoot, Workspace and
// WorkspaceFolder. Its changes are announced as node events for the worker
// pool, never on the caller's thread.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <string>

class WorkspaceSource : public NodeSource, public ChildLister, public Zyr::Component {
public:
    // Batch guard: holds the source alive and calls its save exactly once,
    // when the last copy of the guard ends.
    class Saver {
    public:
        explicit Saver(const boost::shared_ptr<WorkspaceSource>& source);

    private:
        boost::shared_ptr<void> saveOnRelease_;
    };

    ~WorkspaceSource() override = default;

    // --- The node source and child lister (see the Impl for the rules).
    NodePtr getNode(const NodeID& id) override = 0;
    NodeIDListPtr listChildrenFor(const NodeID& id) override = 0;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override = 0;

    // --- Editing. Each changes the model only; the Saver writes it.
    virtual NodeIDPtr addWorkspace(const std::string& name, const Saver& saver) = 0;
    virtual void renameWorkspace(const NodeID& id, const std::string& name, const Saver& saver) = 0;
    virtual void deleteWorkspace(const NodeID& id, const Saver& saver) = 0;
    // The folder is not in its parent's list until addChildNode puts it there.
    virtual NodeIDPtr addWorkspaceFolder(const std::string& name, const NodeIDPtr& parent, const Saver& saver) = 0;
    virtual NodeIDPtr renameWorkspaceFolder(const NodeID& id, const std::string& name, const Saver& saver) = 0;
    virtual void deleteWorkspaceFolder(const NodeID& id, const Saver& saver) = 0;
    virtual void setWorkspaceFolderParent(const NodeIDPtr& folder, const NodeIDPtr& parent, const Saver& saver) = 0;
    // Appends the child to the workspace or workspace folder (again when it
    // is listed already), marks its list changed now and announces it.
    virtual void addChildNode(const NodeIDPtr& parent, const NodeIDPtr& child, const Saver& saver) = 0;
    virtual void deleteChildNode(const NodeIDPtr& parent, const NodeIDPtr& child, const Saver& saver) = 0;
    // Removes the first occurrence in depth-first order; whether one went.
    virtual bool deleteChildNodeRecursive(const NodeIDPtr& parent, const NodeIDPtr& child, const Saver& saver) = 0;
    virtual void moveChildNode(const NodeIDPtr& parent, const NodeIDPtr& child, int index, const Saver& saver) = 0;
    // Puts the new identity at the end of each list that held the old one,
    // in every workspace, and remembers the replacement until the source goes.
    virtual void replaceNode(const NodeIDPtr& oldId, const NodeIDPtr& newId, const Saver& saver) = 0;

    // --- Queries.
    virtual NodeIDPtr findParent(const NodeID& id) const = 0;
    // WorkspaceSourceImpl::WorkspaceNotFound for a container it cannot resolve.
    virtual bool contains(const NodeIDPtr& container, const NodeIDPtr& node, bool recursive) const = 0;
    virtual bool containsByName(const std::string& name, bool recursive) const = 0;
    virtual bool containsByName(const NodeIDPtr& container, const std::string& name, bool recursive) const = 0;
    // The workspaces that hold the node; never null.
    virtual NodeIDListPtr workspacesContainingNode(const NodeIDPtr& id) const = 0;
    virtual NodeIDListPtr workspacesNotContainingNode(const NodeIDPtr& id) const = 0;
    // The containers from `container` down to the node's parent; never null.
    virtual NodeIDListPtr pathToNode(const NodeIDPtr& nodeToFind, const NodeIDPtr& container) const = 0;
    virtual NodeIDPtr localNodeOfSameName(const NodeIDPtr& container, const std::string& name) = 0;
    virtual NodeIDPtr getReplacedNodeID(const NodeIDPtr& id) = 0;

    // Writes the model to the data file; failures are logged, never thrown.
    virtual void save() const = 0;

    // The one root identity, the same in every data store.
    static const NodeID& getWorkspaceRootID();

    // Nothing in the program listens; other subsystems' actions fire them too.
    static boost::signals2::signal<void(NodeIDPtr)> workspaceChildrenChanged;
    static boost::signals2::signal<void(NodeIDPtr)> workspaceRenamed;
    // The signal, then the node event for the worker pool.
    static void sendWorkspaceChildrenChanged(const NodeIDPtr& id);
    static void sendWorkspaceRenamed(const NodeIDPtr& id);

    // The front of the current data store's source, each under a Saver of
    // its own; Zyr::NullPointerException without a current data store.
    static NodeIDPtr addWorkspace(const std::string& name);
    // The folder, then its entry in the parent's list, under one Saver.
    static NodeIDPtr addWorkspaceFolder(const std::string& name, const NodeIDPtr& parent);
    static void replaceNode(const NodeIDPtr& oldId, const NodeIDPtr& newId);
    static void deleteWorkspace(const NodeIDPtr& id);
    static void renameWorkspace(const NodeIDPtr& id, const std::string& name);
    static NodeIDPtr getReplacedNodeId(const NodeIDPtr& id);
};

using WorkspaceSourcePtr = boost::shared_ptr<WorkspaceSource>;
