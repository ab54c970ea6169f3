#pragma once
// WorkspaceSourceImpl: the workspace source of one data store. The whole
// model lives in memory and in one archive, "Workspaces.txt" in the data
// store's folder, read once at construction and replaced whole (temporary
// file, then rename) by save. Nothing is written when the source ends.
//
// One recursive mutex guards the model: the queries read children through
// the node model, which calls back into listChildrenFor and
// getChildListExpiryFor on the same thread. Node events are raised for the
// worker pool, so no handler runs inside the lock; the node model's
// regeneration is only asked for, never awaited, under it.
//
// The child lists handed out by listChildrenFor are the stored lists
// themselves: a holder reads them without the lock while an edit may change
// them, as the node model expects (it copies a list when it regenerates).
//
// A data file that exists but cannot be read is moved aside as
// "Workspaces.txt.unreadable" before the first save, so the partial model
// read from it never silently replaces the user's file.

#include "Keldar/Data/NodeContainer.h"
#include "Keldar/Data/NodeIDCollections.h"
#include "Keldar/Data/NodeSource/ExpiryChildrenListPair.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/exception/error_info.hpp>
#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <map>
#include <mutex>

class WorkspaceSourceImpl : public WorkspaceSource, public HasDataStoreRef {
public:
    class WorkspaceSourceImplException : public Zyr::ExceptionBase {
    public:
        using Zyr::ExceptionBase::ExceptionBase;
    };
    // No text: the id that could not be resolved goes as errinfo_workspace.
    class WorkspaceNotFound : public WorkspaceSourceImplException {
    public:
        using WorkspaceSourceImplException::WorkspaceSourceImplException;
    };
    using errinfo_workspace = boost::error_info<struct WorkspaceSource, NodeIDPtr>;

    // Appended to the data file's name when an unreadable file is kept.
    static constexpr const char* UnreadableSuffix = ".unreadable";

    // Registers for the three classes and loads the data file.
    explicit WorkspaceSourceImpl(const boost::shared_ptr<DataStore>& dataStore);
    ~WorkspaceSourceImpl() override;

    NodePtr getNode(const NodeID& id) override;
    NodeIDListPtr listChildrenFor(const NodeID& id) override;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override;

    NodeIDPtr addWorkspace(const std::string& name, const Saver& saver) override;
    void renameWorkspace(const NodeID& id, const std::string& name, const Saver& saver) override;
    void deleteWorkspace(const NodeID& id, const Saver& saver) override;
    NodeIDPtr addWorkspaceFolder(const std::string& name, const NodeIDPtr& parent, const Saver& saver) override;
    NodeIDPtr renameWorkspaceFolder(const NodeID& id, const std::string& name, const Saver& saver) override;
    void deleteWorkspaceFolder(const NodeID& id, const Saver& saver) override;
    void setWorkspaceFolderParent(const NodeIDPtr& folder, const NodeIDPtr& parent, const Saver& saver) override;
    void addChildNode(const NodeIDPtr& parent, const NodeIDPtr& child, const Saver& saver) override;
    void deleteChildNode(const NodeIDPtr& parent, const NodeIDPtr& child, const Saver& saver) override;
    bool deleteChildNodeRecursive(const NodeIDPtr& parent, const NodeIDPtr& child, const Saver& saver) override;
    void moveChildNode(const NodeIDPtr& parent, const NodeIDPtr& child, int index, const Saver& saver) override;
    void replaceNode(const NodeIDPtr& oldId, const NodeIDPtr& newId, const Saver& saver) override;

    NodeIDPtr findParent(const NodeID& id) const override;
    bool contains(const NodeIDPtr& container, const NodeIDPtr& node, bool recursive) const override;
    bool containsByName(const std::string& name, bool recursive) const override;
    bool containsByName(const NodeIDPtr& container, const std::string& name, bool recursive) const override;
    NodeIDListPtr workspacesContainingNode(const NodeIDPtr& id) const override;
    NodeIDListPtr workspacesNotContainingNode(const NodeIDPtr& id) const override;
    NodeIDListPtr pathToNode(const NodeIDPtr& nodeToFind, const NodeIDPtr& container) const override;
    NodeIDPtr localNodeOfSameName(const NodeIDPtr& container, const std::string& name) override;
    NodeIDPtr getReplacedNodeID(const NodeIDPtr& id) override;

    void save() const override;

private:
    // Keyed by the identity objects (archive order); every look-up walks
    // them comparing identities by value.
    using ChildListEntries = std::map<NodeIDPtr, ExpiryChildrenListPair>;
    using FolderParentEntries = std::map<NodeIDPtr, NodeIDPtr>;

    void load();
    // The node the source itself holds for the id, without logging.
    NodePtr heldNode(const NodeID& id) const;
    // The container's node, or WorkspaceNotFound carrying it.
    NodePtr requireContainer(const NodeIDPtr& container) const;
    // The first entry whose key equals the id; null when none.
    ExpiryChildrenListPair* findChildList(const NodeID& id);
    const ExpiryChildrenListPair* findChildList(const NodeID& id) const;
    void eraseChildList(const NodeID& id);
    void eraseFolderParent(const NodeID& id);
    // A copy of the container's list (the workspaces for the root).
    NodeIDList ownChildren(const NodeID& id) const;
    // Appends each workspace for which contains(w, id, true) is `wanted`.
    void scanWorkspaces(const NodeIDPtr& id, bool wanted, NodeIDList& found) const;

    mutable std::recursive_mutex mutex_;

    // The fields, in the model's order.
    std::int64_t nextWorkspaceId = 0;
    std::int64_t nextFolderId = 0;
    NodeContainer workspaces;
    NodeContainer workspaceFolders;
    ChildListEntries childLists;
    Time::SteadyTimePoint rootListExpiry;
    FolderParentEntries folderParents;
    NodePtr rootNode;
    boost::filesystem::path persistPath;
    std::map<NodeIDPtr, NodeIDPtr, NodeIDPtrComparer> replacedNodes;

    // Set when the file exists but could not be read; cleared once it is
    // moved aside.
    mutable bool keepUnreadableFile_ = false;
};
