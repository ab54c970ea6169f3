// Loading a node's data text for the forms engine: a local save not yet
// queued, a pending upload's copy, a device instance's data file, or the
// node's downloaded file, waiting for its download when it has not arrived.

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/FormsSourceImpl.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Security/InputStream.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/NotFoundException.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

namespace {

const char* const kFormsLoadingChannel = "FormsSource";

std::string formsReadWhole(const boost::filesystem::path& path)
{
    return LocalStorage().openRead(path, Zyr::Crypto::KeyType::BinaryData)->readToString();
}

} // namespace

void FormsSourceImpl::setDataWaitTime(std::chrono::steady_clock::duration waitTime)
{
    dataWaitTime = waitTime;
}

std::size_t FormsSourceImpl::dataWaitCount() const
{
    return dataPromises.size();
}

std::string FormsSourceImpl::getDataForNode(const NodeIDPtr& id)
{
    const DataStorePtr store = getDataStore();
    if (!store) {
        BOOST_THROW_EXCEPTION(Zyr::NotFoundException());
    }
    const boost::filesystem::path localPath = getPathForInstanceData({}, id);
    const bool unqueued = boost::filesystem::exists(localPath) && hasUnqueuedSave(id);

    if (const NodePtr node = store->getNodeFactory()->getNode(id->clone())) {
        const boost::shared_ptr<UploadQueueItem> upload = store->getUploadQueue()->findItemByServerSideNodeID(node);
        if (upload && !unqueued) {
            return getDataForUploadItem(upload);
        }
        if (unqueued || id->getValue() < 0) {
            if (boost::filesystem::exists(localPath)) {
                return formsReadWhole(localPath);
            }
            ZYR_DEBUG(kFormsLoadingChannel, "Unable to find local NodeData for: {0} - assuming a new form instance.",
                      id->toString());
            return {};
        }
        return waitForNodeData(node, *id);
    }
    ZYR_DEBUG(kFormsLoadingChannel, "Unable to load NodeData for: {0}", id->toString());
    BOOST_THROW_EXCEPTION(Zyr::NotFoundException());
}

std::string FormsSourceImpl::waitForNodeData(const NodePtr& node, const NodeID& id)
{
    // Registered before the file is looked at, so that a data event in
    // between is not lost. Callers waiting for one node share one wait: a
    // single event wakes them all, and the last one out removes it.
    const std::int64_t key = id.getValue();
    FormDataWaitPtr wait;
    {
        const std::lock_guard<std::mutex> lock(dataWaitMutex);
        wait = dataPromises.getPtr(key);
        if (wait && wait->woken.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++wait->waiters;
        } else {
            // A woken wait is over for its callers; a new one starts here.
            wait = boost::make_shared<FormDataWait>();
            wait->woken = wait->promise.get_future().share();
            wait->waiters = 1;
            dataPromises.put(key, wait);
        }
    }
    const auto leave = [this, key, &wait] {
        const std::lock_guard<std::mutex> lock(dataWaitMutex);
        if (--wait->waiters == 0 && dataPromises.getPtr(key) == wait) {
            dataPromises.remove(key);
        }
    };

    const boost::shared_ptr<NodeData> data = node->getNodeDataPtr();
    if (!data) {
        leave();
        ZYR_DEBUG(kFormsLoadingChannel, "Unable to load NodeData for: {0}", id.toString());
        BOOST_THROW_EXCEPTION(Zyr::NotFoundException());
    }
    if (!data->isFilePresent()) {
        ZYR_DEBUG(kFormsLoadingChannel, "waiting for file data to become available for nodeID: {0}", id.toString());
        wait->woken.wait_for(dataWaitTime.load());
    }
    leave();
    if (data->isFilePresent()) {
        return data->makeReadStream()->readToString();
    }
    ZYR_DEBUG(kFormsLoadingChannel, "Failed to get NodeData for: {0}", id.toString());
    BOOST_THROW_EXCEPTION(Zyr::NotFoundException());
}

std::string FormsSourceImpl::getDataForUploadItem(const boost::shared_ptr<UploadQueueItem>& item)
{
    const boost::filesystem::path path = item->getEnqueuedDataPath();
    if (!boost::filesystem::exists(path)) {
        BOOST_THROW_EXCEPTION(Zyr::NotFoundException());
    }
    return formsReadWhole(path);
}

void FormsSourceImpl::onNodeDataProcessed(const EventPtr& event)
{
    try {
        // The common case during a sync: nobody waits.
        if (dataPromises.size() == 0) {
            return;
        }
        const boost::shared_ptr<NodeEvents::NodeEvent> nodeEvent = boost::dynamic_pointer_cast<NodeEvents::NodeEvent>(event);
        const NodeIDPtr id = nodeEvent ? nodeEvent->getID() : NodeIDPtr();
        if (!id) {
            return;
        }
        const std::lock_guard<std::recursive_mutex> lock(cacheMutex);
        const FormDataWaitPtr wait = dataPromises.getPtr(id->getValue());
        if (!wait) {
            return;
        }
        ZYR_DEBUG(kFormsLoadingChannel, "Dispatching promise notification for nodeID: {0}", id->toString());
        wait->promise.set_value(true);
    } catch (...) {
        ZYR_LOG_EXCEPTION(kFormsLoadingChannel, "Unexpected error processing onNodeDataProcessed");
    }
}
