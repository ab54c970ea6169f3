#pragma once
// VersionedNodesImpl: the annotation-backup store of one data store, under
// its folder:
//   PreviousVersions/Nodes/<source id>/<backup id>   the backup node (archive, KeyType::NodeState)
//   PreviousVersions/Data/<source id>/<uuid>         its data (KeyType::BinaryData)
// Each file is written whole to a temporary path with the counter block of
// its final name and then renamed there, so a reader never sees a partial
// file. Backups get fresh random names, so concurrent backups of one node
// do not collide; the component keeps no state but its root and takes no
// lock. Nothing here deletes a backup: they go with the data store's folder.

#include "Keldar/Data/VersionedNodes.h"
#include "Keldar/Server/ServerRef.h"

#include <boost/optional/optional.hpp>

class VersionedNodesImpl : public VersionedNodes, public HasDataStoreRef {
public:
    // Keeps the store weakly; creates no folder.
    explicit VersionedNodesImpl(const boost::shared_ptr<DataStore>& dataStore);
    ~VersionedNodesImpl() override;

    NodePtr getNode(const NodeID& id) override;
    NodePtr makeAnnotationBackup(const NodePtr& node) override;
    NodePtr makeAnnotationBackup(const NodeID& sourceId, const NodePtr& node) override;
    NodePtr emplaceAnnotationVersion(const NodePtr& originalNode, const boost::shared_ptr<InputStream>& data,
                                     const std::string& contentType) override;
    boost::filesystem::path pathToNodeData(const NodePtr& backup) override;
    NodeIDListPtr listChildrenFor(const NodeID& id) override;
    // Now: the backups of a channel node are listed afresh at every look.
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override;

    boost::filesystem::path getDataArchivePath(const NodeID& id) const;
    boost::filesystem::path getNodesRoot() const;
    boost::filesystem::path backupPathFor(const NodeID& id) const;

    // The steps of a backup. The copy is filed under `sourceId`; empty when
    // no copy could be made.
    NodePtr copyNodeForAnnotationBackup(const NodeID& sourceId, const NodePtr& node);
    // Stores the stream's bytes as the backup's data and names the file in
    // its channel path; the storage's errors are thrown.
    void copyDataForBackupNode(const boost::shared_ptr<InputStream>& data, const NodePtr& backup);
    void writeNodeToAnnotationBackupStore(const NodeID& sourceId, const NodePtr& backup);

    // `folder`/`name` when it exists, else the first match in the
    // sub-folders, depth first in the file system's order.
    static boost::optional<boost::filesystem::path> recursiveFind(const boost::filesystem::path& folder,
                                                                  const boost::filesystem::path& name);

private:
    const boost::filesystem::path storeRoot_;
};
