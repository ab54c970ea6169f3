#pragma once
// BrowseSource: the data-store component that serves the nodes reached by
// browsing the server, from a cache of browse responses. Abstract;
// BrowseSourceImpl is the source. This is the part the node identities
// reach so far. Any thread may call it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

class BrowseSource : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~BrowseSource() override;

    // Drops the cached browse data of the identity.
    virtual void clearCacheFor(const NodeID& id) = 0;
};
