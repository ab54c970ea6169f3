#pragma once
// VersionedNodes: the data store's annotation backups, node source of the
// backups and child lister of backups and channel nodes. Any thread may call
// it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

class VersionedNodes : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~VersionedNodes() override = default;

    // The data file of an annotation backup: below the archive folder of
    // its source node, under the backup's channel path; empty (logged) for
    // a backup without a source node.
    virtual boost::filesystem::path pathToNodeData(const Node& node) = 0;
};

using VersionedNodesPtr = boost::shared_ptr<VersionedNodes>;
