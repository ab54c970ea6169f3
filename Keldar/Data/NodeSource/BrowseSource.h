#pragma once
// BrowseSource: the data-store component that serves the nodes reached by
// browsing the server, from a cache of browse responses. Abstract;
// BrowseSourceImpl is the source. This is the part the node identities
// reach so far. Any thread may call it.

class NodeID;

class BrowseSource {
public:
    virtual ~BrowseSource();

    // Drops the cached browse data of the identity.
    virtual void clearCacheFor(const NodeID& id) = 0;
};
