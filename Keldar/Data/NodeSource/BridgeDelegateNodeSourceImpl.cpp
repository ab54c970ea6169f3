#include "Keldar/Data/NodeSource/BridgeDelegateNodeSourceImpl.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/make_shared.hpp>

namespace {

const char* const kBridgeDelegateChannel = "BridgeDelegateNodeSource";

} // namespace

BridgeDelegateNodeSource::~BridgeDelegateNodeSource() = default;

boost::shared_ptr<BridgeDelegateNodeSource> BridgeDelegateNodeSource::make(const boost::shared_ptr<DataStore>& dataStore)
{
    return boost::make_shared<BridgeDelegateNodeSourceImpl>(dataStore);
}

BridgeDelegateNodeSourceImpl::BridgeDelegateNodeSourceImpl(const boost::shared_ptr<DataStore>& dataStore)
    : HasDataStoreRef(dataStore)
{
    registerAsNodeSource(NodeClasses::ChannelNode);
    registerAsChildLister(NodeClasses::ChannelNode);
    registerAsNodeSource(NodeClasses::BrowseChannelNode);
    registerAsChildLister(NodeClasses::BrowseChannelNode);
    registerAsNodeSource(NodeClasses::LocalFile);
    registerAsChildLister(NodeClasses::LocalFile);
    registerAsNodeSource(NodeClasses::CompoundFileMember);
    registerAsChildLister(NodeClasses::CompoundFileMember);
}

BridgeDelegateNodeSourceImpl::~BridgeDelegateNodeSourceImpl() = default;

NodePtr BridgeDelegateNodeSourceImpl::getNode(const NodeID& id)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return nodes_.get(id);
}

NodeIDListPtr BridgeDelegateNodeSourceImpl::listChildrenFor(const NodeID& id)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto found = childLists_.find(id.clone());
    if (found == childLists_.end()) {
        return NodeIDListPtr();
    }
    NodeIDListPtr children = found->second.getChildren();
    if (children && !children->empty() && children->front()) {
        ZYR_WARN(kBridgeDelegateChannel, "Node: {0}", children->front()->fileName());
    }
    return children;
}

Time::SteadyTimePoint BridgeDelegateNodeSourceImpl::getChildListExpiryFor(const NodeID& id,
                                                                          Time::SteadyTimePoint /*since*/)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto found = childLists_.find(id.clone());
    if (found == childLists_.end()) {
        return Time::currentSteadyTime();
    }
    return found->second.getExpiryTime();
}

void BridgeDelegateNodeSourceImpl::setChildren(const NodeIDPtr& id, const NodeIDListPtr& children)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    childLists_.insert_or_assign(id, ExpiryChildrenListPair(children, Time::currentSteadyTime()));
}

void BridgeDelegateNodeSourceImpl::addNode(const NodePtr& node)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    nodes_.push_back(node);
}

NodePtr BridgeDelegateNodeSourceImpl::makeNode(const std::string& title)
{
    ++memberCounter_;
    const NodeIDPtr id = NodeID::make(NodeClasses::CompoundFileMember, memberCounter_);
    const NodePtr node = boost::make_shared<Node>(*id, title);
    node->setNodeType("");
    addNode(node);
    return node;
}

NodePtr BridgeDelegateNodeSourceImpl::makeCompoundFileMember(const std::string& title, const std::string& contentType,
                                                            const std::string& channelPath, std::int64_t sizeBytes,
                                                            std::int64_t lastModifiedTime)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const NodePtr node = makeNode(title);
    node->setContentType(contentType);
    node->setChannelPath(channelPath);
    node->setSizeBytes(sizeBytes);
    node->setBinaryLastModifiedTime(lastModifiedTime);
    node->setNodeType(Node::NODE_TYPE_FILE);
    return node;
}

NodePtr BridgeDelegateNodeSourceImpl::makeCompoundFileList(const std::string& title, const NodeIDListPtr& children)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const NodePtr node = makeNode(title);
    node->setNodeType(Node::NODE_TYPE_FOLDER);
    setChildren(node->getIDPtr(), children);
    return node;
}
