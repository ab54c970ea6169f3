#pragma once
// VersionedNodes: the data store's annotation backups, node source of the
// backups and child lister of backups and channel nodes. Any thread may call
// it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

class VersionedNodes : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~VersionedNodes() override = default;
};

using VersionedNodesPtr = boost::shared_ptr<VersionedNodes>;
