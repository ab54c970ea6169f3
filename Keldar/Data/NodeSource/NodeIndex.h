#pragma once
// NodeIndex: the data store's full-text index of synchronised nodes, which
// is also a node source and a child lister. Abstract; NodeIndexImpl is the
// index. This is the part of its interface the node model reaches so far.
// Any thread may call it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <cstdint>

class NodeIndex : public NodeSource, public ChildLister, public Zyr::Component {
public:
    // Selects the write that stores the node's metadata as it is, without
    // merging the metadata already indexed.
    struct NoMetadataMerge {};

    ~NodeIndex() override;

    // Commits pending index changes to the index files.
    virtual void commit() = 0;
    // Rewrites the node's document from Node::createLuceneDocument, adds the
    // node to the index's node cache and posts the node's properties-updated
    // notice to the main worker queue; commitNow commits at once, else the
    // idle committer does.
    virtual void writeNode(NodePtr node, NoMetadataMerge, bool commitNow) = 0;
    // Drops the cache of nodes read from the index.
    virtual void clearCache() = 0;
    // The lowest document version stored in the index (2 for an empty
    // index), found once per open of the index.
    virtual int32_t getMinimumVersionNumber() = 0;
    // Whether the index can be used; the sync verifies it before each run.
    virtual bool isConsistent() = 0;
    // Moves the index folder aside and opens a new, empty index.
    virtual void rebuild() = 0;
};

typedef boost::shared_ptr<NodeIndex> NodeIndexPtr;
