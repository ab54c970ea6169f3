#pragma once
// Bases for doubles of the workspace source and the versioned nodes: every
// operation answers nothing and changes nothing, so a double overrides only
// what its tests watch.

#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Data/VersionedNodes.h"

#include <boost/make_shared.hpp>

namespace VelmorTest {

class InertWorkspaceSource : public WorkspaceSource {
public:
    NodePtr getNode(const NodeID&) override { return {}; }
    NodeIDListPtr listChildrenFor(const NodeID&) override { return {}; }
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID&, Time::SteadyTimePoint since) override { return since; }
    NodeIDPtr addWorkspace(const std::string&, const Saver&) override { return {}; }
    void renameWorkspace(const NodeID&, const std::string&, const Saver&) override {}
    void deleteWorkspace(const NodeID&, const Saver&) override {}
    NodeIDPtr addWorkspaceFolder(const std::string&, const NodeIDPtr&, const Saver&) override { return {}; }
    NodeIDPtr renameWorkspaceFolder(const NodeID&, const std::string&, const Saver&) override { return {}; }
    void deleteWorkspaceFolder(const NodeID&, const Saver&) override {}
    void setWorkspaceFolderParent(const NodeIDPtr&, const NodeIDPtr&, const Saver&) override {}
    void addChildNode(const NodeIDPtr&, const NodeIDPtr&, const Saver&) override {}
    void deleteChildNode(const NodeIDPtr&, const NodeIDPtr&, const Saver&) override {}
    bool deleteChildNodeRecursive(const NodeIDPtr&, const NodeIDPtr&, const Saver&) override { return false; }
    void moveChildNode(const NodeIDPtr&, const NodeIDPtr&, int, const Saver&) override {}
    void replaceNode(const NodeIDPtr&, const NodeIDPtr&, const Saver&) override {}
    NodeIDPtr findParent(const NodeID&) const override { return {}; }
    bool contains(const NodeIDPtr&, const NodeIDPtr&, bool) const override { return false; }
    bool containsByName(const std::string&, bool) const override { return false; }
    bool containsByName(const NodeIDPtr&, const std::string&, bool) const override { return false; }
    NodeIDListPtr workspacesContainingNode(const NodeIDPtr&) const override { return boost::make_shared<NodeIDList>(); }
    NodeIDListPtr workspacesNotContainingNode(const NodeIDPtr&) const override
    {
        return boost::make_shared<NodeIDList>();
    }
    NodeIDListPtr pathToNode(const NodeIDPtr&, const NodeIDPtr&) const override
    {
        return boost::make_shared<NodeIDList>();
    }
    NodeIDPtr localNodeOfSameName(const NodeIDPtr&, const std::string&) override { return {}; }
    NodeIDPtr getReplacedNodeID(const NodeIDPtr&) override { return {}; }
    void save() const override {}
};

class InertVersionedNodes : public VersionedNodes {
public:
    NodePtr getNode(const NodeID&) override { return {}; }
    NodePtr makeAnnotationBackup(const NodePtr&) override { return {}; }
    NodePtr makeAnnotationBackup(const NodeID&, const NodePtr&) override { return {}; }
    NodePtr emplaceAnnotationVersion(const NodePtr&, const boost::shared_ptr<InputStream>&, const std::string&) override
    {
        return {};
    }
    boost::filesystem::path pathToNodeData(const NodePtr&) override { return {}; }
    NodeIDListPtr listChildrenFor(const NodeID&) override { return {}; }
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID&, Time::SteadyTimePoint since) override { return since; }
};

} // namespace VelmorTest
