#pragma once
// NodeDataFactory: the data store's maker of node data, the downloaded and
// processed binary data of file nodes. Each file node gets one handle,
// shared by every holder while any holds it, so all of them see one
// download and processing state. Abstract; NodeDataFactoryImpl is the
// factory. Any thread may call it.

#include "Keldar/Data/NodeData/NodeDataInfo.h"
#include "Keldar/Data/NodeID.h"
#include "Ostrum/Component.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/filesystem/path.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

class DataStore;
class NodeData;
class NodeDataFactory;
class NodeDataHandle;

typedef boost::shared_ptr<NodeDataHandle> NodeDataHandlePtr;
typedef boost::shared_ptr<NodeDataFactory> NodeDataFactoryPtr;

class NodeDataFactory : private boost::noncopyable, public Zyr::Component {
public:
    class NodeDataFactoryException : public Zyr::ExceptionBase {
    public:
        using Zyr::ExceptionBase::ExceptionBase;
    };
    // The factory has no data folders: not initialised, or initialised after
    // its data store had gone.
    class NotAttachedToServer : public NodeDataFactoryException {
    public:
        using NodeDataFactoryException::NodeDataFactoryException;
    };
    // No data-file location is known for the node.
    class FileLocationUnknown : public NodeDataFactoryException {
    public:
        using NodeDataFactoryException::NodeDataFactoryException;
    };

    // The implementation, holding the store weakly; nothing touches the disk
    // before init.
    static NodeDataFactoryPtr make(const boost::shared_ptr<DataStore>& dataStore);
    // The NodeData class the node's content type and node type call for.
    static boost::shared_ptr<NodeData> defaultCreateNodeData(const Node& node, const boost::filesystem::path& path,
                                                             bool encrypted);

    // init (the data folders and the info manager; may run again), shutdown
    // and isShutdown keep the slots of Zyr::Component.
    ~NodeDataFactory() override;

    // Removes the id's data file, if any; a cached handle's data is told.
    // The info record stays.
    virtual void deleteExistingData(const NodeID& id) = 0;
    // Marks a cached handle stale, so that its next request downloads again.
    virtual void existingDataIsStale(const NodeID& id) = 0;
    // Drops the cached handles; handles held elsewhere stay valid.
    virtual void clearCache() = 0;
    // Puts the source node's data (and its info record) in place of the
    // target channel node's data file.
    virtual void overwriteChannelNodeDataForNode(const NodeID& target, NodeIDPtr source) = 0;
    // The record of a file node whose data is present, else null; never
    // throws.
    virtual NodeDataInfoPtr getNodeDataInfoIfFileAndDataExist(NodePtr node) = 0;
    // The node's data handle, made on first request and shared afterwards;
    // null when the node has no data to offer. May throw an exception
    // derived from Zyr::ExceptionBase.
    virtual NodeDataHandlePtr getNodeData(const Node& node) = 0;
    // Where the factory keeps the id's downloaded data file.
    virtual boost::filesystem::path getDownloadedFilePath(const NodeID& id) const = 0;
    // The recorded content hash to send with a conditional download, or ""
    // when there is none to trust.
    virtual std::string calculateEtag(NodeIDPtr id) = 0;
    // The live handle cached for the id, or null.
    virtual NodeDataHandlePtr cachedNodeData(const NodeID& id) = 0;
    // Records the info of the data file at the path.
    virtual void updataNodeDataInfo(boost::filesystem::path path, NodeDataInfo info) = 0;
};
