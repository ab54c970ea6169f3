#pragma once
// NodeDataFactory: the data store's maker of node data, the downloaded and
// processed binary data of file nodes, shared through handles. Abstract;
// NodeDataFactoryImpl is the factory. This is the part of its interface the
// node model reaches so far. Any thread may call it.

#include "Keldar/Data/NodeID.h"
#include "Ostrum/Component.h"

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

class NodeDataHandle;
class NodeDataInfo;

typedef boost::shared_ptr<NodeDataHandle> NodeDataHandlePtr;
typedef boost::shared_ptr<NodeDataInfo> NodeDataInfoPtr;

class NodeDataFactory : private boost::noncopyable, public Zyr::Component {
public:
    ~NodeDataFactory() override;

    // Drops the cached node data objects; handles held elsewhere stay valid.
    virtual void clearCache() = 0;
    // The record of a file node whose data is present, else null.
    virtual NodeDataInfoPtr getNodeDataInfoIfFileAndDataExist(NodePtr node) = 0;
    // The node's data handle, made on first request and shared afterwards;
    // null when the node has no data to offer. May throw an exception
    // derived from Zyr::ExceptionBase.
    virtual NodeDataHandlePtr getNodeData(const Node& node) = 0;
};

typedef boost::shared_ptr<NodeDataFactory> NodeDataFactoryPtr;
