#pragma once
// VersionedNodes: the data store's annotation backups, node source of the
// backups and child lister of backups and channel nodes. A backup is a
// frozen copy of a document node (its own identity of class
// AnnotationBackup, its own copy of the data and of the annotation file)
// that remembers the node it was copied from. Any thread may call it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

class InputStream;

class VersionedNodes : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~VersionedNodes() override = default;

    // Loads a stored backup; empty for any other identity.
    NodePtr getNode(const NodeID& id) override = 0;
    // A backup of the node under its own identity; empty when it is missing.
    virtual NodePtr makeAnnotationBackup(const NodePtr& node) = 0;
    // Copies the node, its annotation file and its data into the store,
    // filed under the given source identity; the backup node, or empty.
    virtual NodePtr makeAnnotationBackup(const NodeID& sourceId, const NodePtr& node) = 0;
    // A backup of the node whose data is read from the stream, with the
    // given content type and without annotations.
    virtual NodePtr emplaceAnnotationVersion(const NodePtr& originalNode, const boost::shared_ptr<InputStream>& data,
                                             const std::string& contentType) = 0;
    // The file of a backup's data; empty without a source identity.
    virtual boost::filesystem::path pathToNodeData(const NodePtr& backup) = 0;

    // A channel node lists its backups (null when it has none); a backup
    // lists nothing.
    NodeIDListPtr listChildrenFor(const NodeID& id) override = 0;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override = 0;
};

using VersionedNodesPtr = boost::shared_ptr<VersionedNodes>;
