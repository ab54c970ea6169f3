#pragma once
// WorkspaceSource: the data store's workspaces and workspace folders, kept
// in memory as one model and written to its data file by save. Editing
// operations take a Saver and never write the file themselves: a caller
// holds one Saver across all of its changes, so the file is written once,
// when the last copy of that Saver ends. This is the part the node model
// reaches. Any thread may call it; the model has its own lock.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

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

    // The workspaces that hold the node; never null.
    virtual NodeIDListPtr workspacesContainingNode(const NodeIDPtr& id) = 0;
    // Puts the new identity wherever a workspace or workspace folder holds
    // the old one, and announces the changed workspace children.
    virtual void replaceNode(const NodeIDPtr& oldId, const NodeIDPtr& newId, const Saver& saver) = 0;
    // Appends the child to the workspace or workspace folder, marks its list
    // changed now and announces the changed workspace children.
    virtual void addChildNode(const NodeIDPtr& parent, const NodeIDPtr& child, const Saver& saver) = 0;

    // Writes the model to the data file; failures are logged, never thrown.
    virtual void save() = 0;
};

using WorkspaceSourcePtr = boost::shared_ptr<WorkspaceSource>;
