// The static members of WorkspaceSource: the root identity, the two
// notifications and the front over the current data store's source.

#include "Keldar/Data/NodeSource/WorkspaceSource.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Workflow/NodeEvents.h"

#include <boost/make_shared.hpp>

// The static editing functions share one pattern: fetch the current data store's source, make a
// local Saver, and forward to the virtual overload that takes it. The file is written as that
// Saver ends on return, also when the edit throws. The two signals are static, so connections to
// them survive a change of data store.
boost::signals2::signal<void(NodeIDPtr)> WorkspaceSource::workspaceChildrenChanged;
boost::signals2::signal<void(NodeIDPtr)> WorkspaceSource::workspaceRenamed;

namespace {

// Made on first use (the program's start in practice) and never released.
const NodeIDPtr& workspaceRootIDPtr()
{
    // A function-local static is ready whenever it is first asked for, even from another file's
    // static initialiser, and its construction is thread-safe.
    static const NodeIDPtr root = NodeID::make(NodeClasses::WorkspaceRoot, 0);
    return root;
}

WorkspaceSourcePtr currentWorkspaceSource()
{
    // A missing data store fails the null check before anything changes.
    return getApp()->getDataStore()->getWorkspaceSource();
}

} // namespace

const NodeID& WorkspaceSource::getWorkspaceRootID()
{
    return *workspaceRootIDPtr();
}

void WorkspaceSource::sendWorkspaceChildrenChanged(const NodeIDPtr& id)
{
    // Listeners run here on the caller's thread; an exception from one of them would keep the
    // event below from being raised.
    workspaceChildrenChanged(id);
    getApp()->raiseEvent(boost::make_shared<NodeEvents::NodeInvalidatedChildren>(id), DispatchType::WorkerThread);
}

void WorkspaceSource::sendWorkspaceRenamed(const NodeIDPtr& id)
{
    workspaceRenamed(id);
    getApp()->raiseEvent(boost::make_shared<NodeEvents::NodeRenamed>(id), DispatchType::WorkerThread);
}

NodeIDPtr WorkspaceSource::addWorkspace(const std::string& name)
{
    const WorkspaceSourcePtr source = currentWorkspaceSource();
    const Saver saver(source);
    return source->addWorkspace(name, saver);
}

NodeIDPtr WorkspaceSource::addWorkspaceFolder(const std::string& name, const NodeIDPtr& parent)
{
    const WorkspaceSourcePtr source = currentWorkspaceSource();
    // One Saver spans both steps, so this function causes no write between making the folder and
    // listing it.
    const Saver saver(source);
    const NodeIDPtr folder = source->addWorkspaceFolder(name, parent, saver);
    source->addChildNode(parent, folder, saver);
    return folder;
}

void WorkspaceSource::replaceNode(const NodeIDPtr& oldId, const NodeIDPtr& newId)
{
    const WorkspaceSourcePtr source = currentWorkspaceSource();
    const Saver saver(source);
    source->replaceNode(oldId, newId, saver);
}

void WorkspaceSource::deleteWorkspace(const NodeIDPtr& id)
{
    const WorkspaceSourcePtr source = currentWorkspaceSource();
    const Saver saver(source);
    // The identity is dereferenced unchecked, here and in renameWorkspace, so it must not be null.
    source->deleteWorkspace(*id, saver);
}

void WorkspaceSource::renameWorkspace(const NodeIDPtr& id, const std::string& name)
{
    const WorkspaceSourcePtr source = currentWorkspaceSource();
    const Saver saver(source);
    source->renameWorkspace(*id, name, saver);
}

NodeIDPtr WorkspaceSource::getReplacedNodeId(const NodeIDPtr& id)
{
    // Needs no Saver because it edits nothing.
    return currentWorkspaceSource()->getReplacedNodeID(id);
}
