/*
 * Implements a node's identity, change notices, metadata update and access to its data and
 * children. Questions about data go through the application's current data store, while a metadata
 * update goes through the node's own server, so the two can succeed or fail independently. Child
 * questions go to the children manager, which the constructor makes with its own clone of the
 * identity.
 */
#include "Keldar/Data/Node.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Metadata.h"
#include "Keldar/Data/NodeChildrenManager.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/TypeIcons.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/format.hpp>
#include <boost/make_shared.hpp>

#include <mutex>
#include <ostream>

const std::string Node::NODE_TYPE_FILE = "FILE";
const std::string Node::NODE_TYPE_FOLDER = "FOLDER";
const long long Node::LUCENE_DOCUMENT_VERSION = 2;
const long long Node::LUCENE_DOCUMENT_VERSION_1 = 1;
// Stored index documents carry these field names, so a renamed constant would no longer match
// documents already written.
const std::wstring Node::FIELD_LUCENE_DOCUMENT_VERSION = L"luceneDocumentVersion";
const std::wstring Node::FIELD_CHANNEL_PARENT = L"channelParent";
const std::wstring Node::FIELD_SYNC_TIME = L"syncTime";
const std::wstring Node::FIELD_ADDED_TIME = L"addedTime";
const std::wstring Node::FIELD_FIRST_ADD = L"firstAdd";
const std::wstring Node::FIELD_BINARY_LAST_MODIFIED_TIME = L"binaryLastModifiedTime";
const std::wstring Node::FIELD_NSLEFT = L"nsleft";
const std::wstring Node::FIELD_NSRIGHT = L"nsright";
const std::wstring Node::FIELD_NODE_ORDER = L"nodeOrder";
const std::wstring Node::FIELD_SORT_ASCENDING = L"metadata.sortkeyascending";
const std::wstring Node::FIELD_SORT_DESCENDING = L"metadata.sortkeydescending";

boost::signals2::signal<void(NodeIDPtr, NodeViewedAction, std::string)> Node::nodeWasViewed;
boost::signals2::signal<void(NodeIDPtr)> Node::nodeInvalidatedChildren;
boost::signals2::signal<void(NodeIDPtr)> Node::nodePropertiesUpdated;

// Listeners of the signal have finished on this thread before the event is raised for the worker
// pool. A listener that throws keeps the event from being raised.
void Node::sendNodeIDInvalidatedChildren(const NodeIDPtr& id)
{
    nodeInvalidatedChildren(id);
    EventBus::sharedInstance().raise(boost::make_shared<NodeEvents::NodeInvalidatedChildren>(id),
                                     DispatchType::WorkerThread);
}

void Node::sendNodeIDPropertiesUpdated(const NodeIDPtr& id)
{
    nodePropertiesUpdated(id);
    EventBus::sharedInstance().raise(boost::make_shared<NodeEvents::NodePropertiesUpdated>(id),
                                     DispatchType::WorkerThread);
}

// The metadata object is made at once because getMetadata dereferences it without a check.
Node::Node(const NodeID& id, const std::string& title, const std::string& icon)
    : id_(id.clone())
    , title_(title)
    , icon_(icon)
    , metadata_(new Metadata())
{
    childrenManager_ = boost::make_shared<NodeChildrenManager>(id_->clone());
}

// Defined here, where Metadata is a complete type: the header only declares it, and the scoped
// pointer needs the full type to delete it.
Node::~Node() = default;

// Hashes the identity alone, in step with operator==, so a changed title or icon does not alter a
// node's hash.
std::uint64_t Node::getHashCode() const
{
    return id_->getHashCode();
}

NodeIDPtr Node::getIDPtr() const
{
    return id_->clone();
}

// Works only once a NodePtr owns the node, so a constructor cannot call it.
NodePtr Node::getHandle()
{
    return shared_from_this();
}

boost::shared_ptr<const Node> Node::getHandle() const
{
    return shared_from_this();
}

boost::shared_ptr<Server> Node::getServerPtr() const
{
    return server_.lock();
}

void Node::setServerPtr(const boost::shared_ptr<Server>& server)
{
    // Held weakly: a node does not keep its server alive, and users must lock and check the
    // pointer each time.
    server_ = server;
}

bool Node::operator==(const Node& other) const
{
    return *id_ == *other.id_;
}

bool Node::equals(const NodePtr& other) const
{
    return other && *this == *other;
}

void Node::setContentType(const std::string& contentType)
{
    contentType_ = contentType;
    if (contentType.empty()) {
        return;
    }
    // A type without an icon of its own leaves the present icon in place, and so does an empty
    // type, which clears only the content type.
    const std::string icon = TypeIcons::iconForType(contentType);
    if (!icon.empty()) {
        icon_ = icon;
    }
}

// The failed check only logs, so each getter answers 0 after it instead of
// reading the empty optional.
long long Node::getChannelParent() const
{
    ZYR_ASSERT(channelParent_);
    return channelParent_.value_or(0);
}

long long Node::getNsthread() const
{
    ZYR_ASSERT(nsthread_);
    return nsthread_.value_or(0);
}

long long Node::getNsLeft() const
{
    ZYR_ASSERT(nsleft_);
    return nsleft_.value_or(0);
}

long long Node::getNsRight() const
{
    ZYR_ASSERT(nsright_);
    return nsright_.value_or(0);
}

NodePtr Node::getChannelParentNode() const
{
    // Checked first because the getter would answer 0 for a missing parent, and 0 would then be
    // looked up as if it were an identity.
    if (!channelParent_) {
        return NodePtr();
    }
    return NodeIDConcreteType<NodeIDTypes::ChannelNode_type>(*channelParent_).getNode();
}

// Both checks come before any change, so a refused call leaves the old metadata in place.
void Node::setMetadata(const Metadata& metadata, bool flag)
{
    const boost::shared_ptr<Server> server = server_.lock();
    if (!server) {
        ZYR_ERROR("Node", "Tried to set metadata on non-server {0}", *this);
        return;
    }
    if (!server->isDataStoreAvailable()) {
        ZYR_ERROR("Node", "DataStore not available from Server {0}", fmt::ptr(server.get()));
        return;
    }
    // The copy is made before the old object is deleted, so a caller may pass this node's own
    // metadata. References taken earlier from getMetadata are invalid afterwards.
    metadata_.reset(new Metadata(metadata));
    // Comes after the replacement because the index is handed the node itself and must find the
    // new metadata in it.
    server->getDataStore()->getNodeIndex()->writeNode(getHandle(), NodeIndex::NoMetadataMerge(), flag);
}

boost::shared_ptr<NodeDataHandle> Node::getNodeDataHandle() const
{
    boost::shared_ptr<NodeDataHandle> handle;
    try {
        if (const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore()) {
            handle = dataStore->getNodeDataFactory()->getNodeData(*this);
        }
    } catch (const Zyr::ExceptionBase&) {
        // The exception stops here and the handle stays null, so this case also logs the error
        // line below. Other exception families pass to the caller.
        ZYR_LOG_EXCEPTION("Node", fmt::format("Exception generating NodeData for {0}", *this));
    }
    if (!handle) {
        ZYR_ERROR("Node", "Could not generate NodeData for {0}", *this);
    }
    return handle;
}

boost::shared_ptr<NodeData> Node::getNodeDataPtr() const
{
    const boost::shared_ptr<NodeDataHandle> handle = getNodeDataHandle();
    return handle ? handle->getData() : boost::shared_ptr<NodeData>();
}

namespace {

// The data of the browse file's handle that someone holds, without making
// one: the factory fetches a browse file at every handle it makes, and it
// keeps a handle only while a holder does.
boost::shared_ptr<NodeData> heldBrowseData(const NodeID& id)
{
    try {
        const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
        const NodeDataHandlePtr handle = dataStore ? dataStore->getNodeDataFactory()->cachedNodeData(id) : nullptr;
        return handle ? handle->getData() : boost::shared_ptr<NodeData>();
    } catch (const Zyr::ExceptionBase&) {
        ZYR_LOG_EXCEPTION("Node", fmt::format("Exception looking up NodeData for {0}", id.toString()));
        // Null makes isNodeDataReady answer false, the same as when nobody holds a handle.
        return {};
    }
}

} // namespace

bool Node::isNodeDataReady() const
{
    if (!isFile()) {
        return true;
    }
    // Views ask this of every row again and again: through getNodeData an
    // unheld browse file would be fetched at each question.
    const boost::shared_ptr<NodeData> data = id_->isBrowseChannelNode() ? heldBrowseData(*id_) : getNodeDataPtr();
    if (!data) {
        return false;
    }
    // The local pointer was declared before the lock, so the data outlives the unlocking at the
    // end of the function.
    std::lock_guard<NodeData> lock(*data);
    return data->isFileProcessed();
}

bool Node::isNodeDataExists()
{
    const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
    if (!dataStore) {
        return false;
    }
    // Tells only whether there is a record; isNodeDataReady answers whether a file has been
    // processed.
    return static_cast<bool>(dataStore->getNodeDataFactory()->getNodeDataInfoIfFileAndDataExist(getHandle()));
}

// The child must not be null, as its identity is read straight away.
void Node::addChild(const NodePtr& child)
{
    addChild(child->getIDPtr());
}

void Node::addChild(const NodeIDPtr& child)
{
    // The local pointer keeps the manager alive during the call even if the member is replaced
    // meanwhile.
    if (const boost::shared_ptr<NodeChildrenManager> manager = childrenManager_.get()) {
        manager->addChild(child);
    }
}

bool Node::hasChild(const NodeID& child) const
{
    const boost::shared_ptr<NodeChildrenManager> manager = childrenManager_.get();
    if (!manager) {
        return false;
    }
    for (const NodeIDPtr& listed : manager->currentChildren()) {
        // Compares by value, since getIDPtr makes a new clone each time and equal identities are
        // often different objects. Null entries are skipped.
        if (listed && *listed == child) {
            return true;
        }
    }
    return false;
}

std::ostream& operator<<(std::ostream& out, const Node& node)
{
    // The title is an argument and not part of the format text, so a percent sign in it prints as
    // it is.
    return out << boost::format("Node(%1%, \"%2%\")") % node.getID() % node.getTitle();
}

std::ostream& operator<<(std::ostream& out, const NodePtr& node)
{
    // Lets log lines take an empty pointer. A node titled Report prints as its Node text, ending
    // in "Report" and a bracket, wrapped in NodePtr( ).
    if (!node) {
        return out << "NodePtr(>>empty<<)";
    }
    return out << "NodePtr(" << *node << ")";
}
