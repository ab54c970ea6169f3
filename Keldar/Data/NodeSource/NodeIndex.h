#pragma once
// NodeIndex: the data store's full-text index of synchronised nodes, which
// is also a node source and a child lister of channel nodes. Abstract;
// NodeIndexImpl is the index. Any thread may call it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <cstdint>
#include <string>
#include <utility>

class Search;

class NodeIndex : public NodeSource, public ChildLister, public Zyr::Component {
public:
    // Selects the write that stores the node's metadata as it is, without
    // merging the metadata already indexed.
    struct NoMetadataMerge {};

    ~NodeIndex() override;

    // The cached node, else the node read from the index; null when neither
    // has it.
    NodePtr getNode(const NodeID& id) override = 0;
    // Commits pending index changes to the index files.
    virtual void commit() = 0;
    // The node built from the identity's index document, or null.
    virtual NodePtr getNodeFromIndex(const NodeID& id) = 0;
    // The child identities of the node's channel parent, or null.
    virtual NodeIDListPtr getChannelSiblingsForNode(NodePtr node) = 0;
    NodeIDListPtr listChildrenFor(const NodeID& id) override = 0;
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint since) override = 0;
    // The identities of the search's hits in its sort order, at most its
    // limit; never null, empty when the index is not open.
    virtual NodeIDListPtr listResultsFor(const Search& search) = 0;
    // Writes a channel node, keeping the favourite flag, pinned time and
    // added time of the copy already indexed.
    virtual void writeNode(NodePtr node) = 0;
    // Rewrites the node's document from Node::createLuceneDocument, adds the
    // node to the index's node cache and posts the node's properties-updated
    // notice to the main worker queue; commitNow commits at once, else the
    // idle committer does.
    virtual void writeNode(NodePtr node, NoMetadataMerge, bool commitNow) = 0;
    // As writeNode(node, NoMetadataMerge(), false), but no commit follows:
    // the caller commits once for a batch of writes (readers of the index
    // find the node at once all the same).
    virtual void writeNodeCommittedByCaller(NodePtr node) { writeNode(std::move(node), NoMetadataMerge(), false); }
    // Drops the cache of nodes read from the index.
    virtual void clearCache() = 0;
    // Deletes the node's documents, forgets the node and raises its
    // deletion.
    virtual void remove(const NodeID& id) = 0;
    // Whether the index can be used; the sync verifies it before each run.
    virtual bool isConsistent() = 0;
    // Moves the index folder aside and opens a new, empty index.
    virtual void rebuild() = 0;
    // The index folder.
    virtual std::string getIndexPath() = 0;
    // The lowest document version stored in the index (2 for an empty
    // index), found once per open of the index.
    virtual int32_t getMinimumVersionNumber() = 0;
    // End of a sync: commits and lets the index merge its segments.
    virtual void syncFinished() = 0;
};

typedef boost::shared_ptr<NodeIndex> NodeIndexPtr;
