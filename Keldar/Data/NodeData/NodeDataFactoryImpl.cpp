/*
 * Runs the life of a node data handle: init sets up folders and info manager, getNodeData finds or
 * creates the handle, and the stale and delete calls pass changes on to a live one. A new handle
 * joins a NodeData object, chosen by defaultCreateNodeData, with a pending read of its info
 * record. Downloads are not awaited: getNodeData queues them and returns the handle at once. The
 * handle maps are used under the recursive factory lock, which lets locked methods call one
 * another.
 */
#include "Keldar/Data/NodeData/NodeDataFactoryImpl.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Data/LocalDataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/PdfAttachmentSource.h"
#include "Keldar/Server/Server.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <fmt/format.h>

namespace fs = boost::filesystem;

NodeDataFactoryImpl::NodeDataFactoryImpl(const boost::shared_ptr<DataStore>& dataStore) : HasDataStoreRef(dataStore) {}

NodeDataFactoryImpl::~NodeDataFactoryImpl() = default;

// The old manager and folders are cleared first and the new manager is set last. If the store is
// gone or a folder cannot be created, infoManager() therefore throws instead of handing out a
// manager from an earlier run.
void NodeDataFactoryImpl::init()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Zyr::Component::init();
    infoManager_.reset();
    {
        std::lock_guard<std::mutex> folders(foldersMutex_);
        nodeDataFolder_.clear();
        browseNodeDataFolder_.clear();
    }
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    if (!dataStore) {
        return;
    }
    const fs::path base = dataStore->getBasePath();
    const fs::path nodeDataFolder = base / "NodeData";
    const fs::path browseNodeDataFolder = base / "BrowseNodeData";
    {
        std::lock_guard<std::mutex> folders(foldersMutex_);
        nodeDataFolder_ = nodeDataFolder;
        browseNodeDataFolder_ = browseNodeDataFolder;
    }
    Zyr::filesystem::create_private_directories(nodeDataFolder);
    Zyr::filesystem::create_private_directories(browseNodeDataFolder);
    infoManager_ = NodeDataInfoManager::make();
}

NodeDataInfoManagerPtr NodeDataFactoryImpl::infoManager() const
{
    // The pointer is fetched once and kept, so the test and the caller's use concern the same
    // manager even if init resets the member meanwhile. This lets copies call it without the
    // factory lock.
    NodeDataInfoManagerPtr manager = infoManager_.get();
    if (!manager) {
        BOOST_THROW_EXCEPTION(NotAttachedToServer());
    }
    return manager;
}

NodeDataFactoryImpl::HandleMap& NodeDataFactoryImpl::handlesFor(const NodeID& id)
{
    return id.isBrowseChannelNode() ? browseHandles_ : nodeHandles_;
}

NodeDataHandlePtr NodeDataFactoryImpl::cachedNodeData(const NodeID& id)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    HandleMap& handles = handlesFor(id);
    const auto found = handles.find(id.getValue());
    if (found == handles.end()) {
        return {};
    }
    NodeDataHandlePtr handle = found->second.lock();
    if (!handle) {
        // Expired entries are cleared out only when their id is looked up; others stay in the map
        // until clearCache.
        handles.erase(found);
    }
    return handle;
}

void NodeDataFactoryImpl::existingDataIsStale(const NodeID& id)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const NodeDataHandlePtr handle = cachedNodeData(id);
    if (!handle) {
        return;
    }
    // The flag on the handle is what makes the next getNodeData fetch again even though a file is
    // present.
    handle->setFileStale(true);
    if (const NodeDataPtr data = handle->getData()) {
        data->newerDataPending();
    }
}

void NodeDataFactoryImpl::deleteExistingData(const NodeID& id)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const fs::path path = getDownloadedFilePath(id);
    if (!fs::exists(path)) {
        return;
    }
    // The file goes first: if the removal throws, the data object has not been told of a loss that
    // did not happen.
    Zyr::filesystem::remove(path);
    if (const NodeDataHandlePtr handle = cachedNodeData(id)) {
        if (const NodeDataPtr data = handle->getData()) {
            data->fileRemoved();
        }
    }
}

// A node whose old handle is still held elsewhere gets a second, separate handle on its next
// request, because the map no longer leads to the first.
void NodeDataFactoryImpl::clearCache()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    nodeHandles_.clear();
    browseHandles_.clear();
}

NodeDataInfoPtr NodeDataFactoryImpl::getNodeDataInfoIfFileAndDataExist(NodePtr node)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    try {
        if (!node || !node->isFile()) {
            return {};
        }
        const fs::path path = finalPathFor(*node);
        if (!fs::exists(path)) {
            return {};
        }
        // An unknown file location or a missing info manager is reported by exception, which the
        // handler below logs and turns into null.
        return infoManager()->readIfExists(path);
    } catch (...) {
        ZYR_LOG_EXCEPTION(kImplChannel, "Unexpected exception getting node data");
    }
    return {};
}

void NodeDataFactoryImpl::updataNodeDataInfo(boost::filesystem::path path, NodeDataInfo info)
{
    infoManager()->update(path, info);
}

bool NodeDataFactoryImpl::isNodeDataEncryptedAtPath(const Node& node, const boost::filesystem::path& path)
{
    const NodeID& id = node.getID();
    if (id.isLocalFile() || id.isNotebookFile()) {
        // Local documents are encrypted by the folder they were put in,
        // whatever the policy says now.
        return getApp()->getLocalDataStore()->isLocalDataPathEncrypted(path);
    }
    const boost::shared_ptr<Server> server = node.getServerPtr();
    // A node without a server has no policy to ask and counts as not encrypted.
    return server && server->getSecurityPolicy()->getAllowDeviceEncryption();
}

boost::shared_ptr<DownloadQueue> NodeDataFactoryImpl::getDownloadQueue() const
{
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    return dataStore ? dataStore->getDownloadQueue() : boost::shared_ptr<DownloadQueue>();
}

NodeDataHandlePtr NodeDataFactoryImpl::createNodeData(const Node& node)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!node.isFile()) {
        const boost::shared_ptr<Server> server = getServer();
        ZYR_ERROR(kImplChannel, "Could not get node data for {0} from {1}", node,
                  server ? fmt::format("{0}", *server) : std::string("no server"));
        return {};
    }
    const fs::path path = finalPathFor(node);
    // The read yields a future, so the handle is built without waiting for the record.
    const boost::shared_future<NodeDataInfo> info = infoManager()->read(path);
    const bool encrypted = isNodeDataEncryptedAtPath(node, path);
    return boost::make_shared<NodeDataHandle>(defaultCreateNodeData(node, path, encrypted), info);
}

// The result may run on a worker after getNodeData has returned, so it holds the id and the node
// by shared pointer instead of the caller's reference. The factory is held weakly: if it has gone
// by then, nothing is queued.
std::function<void()> NodeDataFactoryImpl::downloadContinuation(const Node& node)
{
    const boost::weak_ptr<NodeDataFactoryImpl> weakFactory = shared_from_this();
    const NodeIDPtr id = node.getIDPtr();
    const boost::shared_ptr<const Node> nodePtr = node.getHandle();
    return [weakFactory, id, nodePtr] {
        const boost::shared_ptr<NodeDataFactoryImpl> factory = weakFactory.lock();
        if (!factory) {
            return;
        }
        const boost::shared_ptr<DownloadQueue> queue = factory->getDownloadQueue();
        if (!queue) {
            return;
        }
        ZYR_DEBUG(kImplChannel, "Queuing download for {0}", *id);
        queue->queueDownloadFor(id, RequestPriority::High, nodePtr, false);
    };
}

NodeDataHandlePtr NodeDataFactoryImpl::getNodeData(const Node& node)
{
    const NodeID& id = node.getID();
    std::unique_lock<std::recursive_mutex> factoryLock(mutex_);
    NodeDataHandlePtr handle = cachedNodeData(id);
    const bool cached = static_cast<bool>(handle);
    if (!handle) {
        handle = createNodeData(node);
        if (!handle) {
            return {};
        }
        // The map holds the handle weakly; the local pointer keeps it alive until it is returned.
        handlesFor(id)[id.getValue()] = handle;
    }

    const NodeDataPtr data = handle->getData();
    if (!data) {
        ZYR_ERROR(kFactoryChannel, "NodeDataHandle for {0} unexpectedly had no node data object attached", node);
    }
    const bool present = data && data->isFilePresent();
    const bool compound = id.isCompoundFileMember();
    const bool stale = handle->isFileStale();
    const bool browse = id.isBrowseChannelNode();
    const bool pdf = node.isPdfAttachmentNode();
    // A fetch is due when the file is missing, unless the node is a compound file member, when the
    // handle is stale, or when a browse node has no live handle. So a browse node with its file on
    // disk is still fetched on the first request, but not on a second one while the first handle
    // is held. PDF attachments with a data object take their own route below.
    const bool fetch = !(pdf && data) && ((!present && !compound) || stale || (browse && !cached));

    // The clean-up takes the factory lock, so it runs before the data lock.
    if (fetch && browse) {
        cleanBrowseNodes();
    }
    // Declared after handle and data, so it is destroyed, and the data unlocked, before those
    // pointers let go of the object.
    std::unique_lock<NodeData> dataLock;
    if (data) {
        dataLock = std::unique_lock<NodeData>(*data);
    }
    factoryLock.unlock();

    // Without a channel parent or a file, a form instance has nothing to offer, so this returns
    // before any download is queued. A handle just created expires here.
    if (id.isFormInstance() && !node.hasChannelParent() && !present) {
        return {};
    }
    if (pdf && data) {
        if (const boost::shared_ptr<DataStore> dataStore = getDataStore()) {
            dataStore->getPdfAttachmentSource()->requestForAttachmentData(node, data);
        }
    } else if (fetch) {
        maybeCopyChannelNodeDataThen(node.getIDPtr(), handle, downloadContinuation(node));
    }
    // A file already on disk is processed at once for a new handle, even if a fetch was queued
    // above. A cached handle went through this step when it was created.
    if (!cached && data && (present || compound) && !data->isProcessing() && !data->isFileProcessed()) {
        data->startProcessing();
    }
    return handle;
}
