// Saving, submitting, loading, deleting and removing a form instance's data
// for the forms engine host. The data file is the only copy of the user's
// last save until an upload holds one, so it is always replaced whole and
// the unqueued-save flag is in place before the new data is.

#include "Keldar/Data/ServerNodeAction.h"
#include "Keldar/Data/ContentTypes.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Metadata.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/FormMetadata.h"
#include "Keldar/Data/NodeSource/FormsSourceImpl.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/ServerActionEvents.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Generated/ServerModel/NodeDTO.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Server/Server.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/StringUtil.h"
#include "Ostrum/Time.h"
#include "Ostrum/UUID.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

const char* const kFormsSavingChannel = "FormsSource";
// The removal's messages have a channel of their own.
const char* const kFormsRemovalChannel = "FormSource";
const char* const kFormsEmptySaveMessage = "Tried to save empty data against a form instance. Aborting.";

using FormsSavingHandler = WeakEventFunctor<FormsSourceImpl>::MemberHandler;

// Flushes the file's content (or a folder's entries) to the disk.
void formsSyncToDisk(const boost::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        BOOST_THROW_EXCEPTION(boost::filesystem::filesystem_error(
            "Cannot flush form data to disk", path, boost::system::error_code(error, boost::system::system_category())));
    }
    ::close(fd);
}

// The upload file name: the metadata's "filename" ending in ".form", else
// its "uuid", else a fresh UUID.
std::string formsUploadFilename(const FormMetadata& metadata, const NodePtr& node)
{
    const std::string filename = metadata.getfilename();
    if (!filename.empty()) {
        return FormsSourceImpl::ensureFilenameExtension(filename, node);
    }
    const std::string uuid = metadata.getuuid();
    return (uuid.empty() ? UUID::makeRandom().toString() : uuid) + ".form";
}

// Woken whenever a folder's children change, which an upload's enqueue
// announces for its destination once its item is stored.
struct FormsEnqueueWait {
    std::mutex mutex;
    std::condition_variable changed;
    boost::signals2::scoped_connection connection;
};
using FormsEnqueueWaitPtr = boost::shared_ptr<FormsEnqueueWait>;

FormsEnqueueWaitPtr formsWatchEnqueue(const NodeIDPtr& folder)
{
    const FormsEnqueueWaitPtr wait = boost::make_shared<FormsEnqueueWait>();
    const boost::weak_ptr<FormsEnqueueWait> weak = wait;
    wait->connection = Node::nodeInvalidatedChildren.connect([weak, folder](const NodeIDPtr& id) {
        if (const FormsEnqueueWaitPtr held = weak.lock()) {
            if (id && *id == *folder) {
                const std::lock_guard<std::mutex> lock(held->mutex);
                held->changed.notify_all();
            }
        }
    });
    return wait;
}

bool formsAwaitEnqueue(FormsEnqueueWait& wait, const std::function<bool()>& queued,
                       std::chrono::steady_clock::duration limit)
{
    std::unique_lock<std::mutex> lock(wait.mutex);
    // The check runs under the wait's lock, so a notice cannot slip in
    // between it and the wait; a short period covers other folders' notices.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!queued()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        wait.changed.wait_for(lock, std::chrono::milliseconds(200));
    }
    return true;
}

// An item of the node that is not the one that was there before.
bool formsNewItem(const boost::shared_ptr<UploadQueueItem>& item, const boost::shared_ptr<UploadQueueItem>& earlier)
{
    return item && (!earlier || item->getRecordId() != earlier->getRecordId()
                    || item->getSequence() != earlier->getSequence());
}

} // namespace

void FormsSourceImpl::replaceInstanceData(const NodeIDPtr& instance, const std::string& data)
{
    const boost::filesystem::path target = getPathForInstanceData({}, instance);
    // Beside the target, so the rename stays on one file system; one name
    // per instance, so a crash leaves at most one behind.
    const boost::filesystem::path temporary = dataFolder / ("." + target.filename().string() + ".saving");
    const LocalStorage storage;
    try {
        OutputStreamPtr stream = storage.openWrite(temporary, Zyr::Crypto::KeyType::BinaryData, target,
                                                   LocalStorage::Truncate);
        instanceDataWriter(data)(stream);
        stream->flush();
        const bool written = stream->good();
        stream.reset();
        if (!written) {
            BOOST_THROW_EXCEPTION(LocalStorage::FileWriteError("The stream failed while writing form data")
                                  << LocalStorage::errinfo_path(temporary));
        }
        formsSyncToDisk(temporary);
        // Before the new data is in place: without the flag an older upload
        // copy would be loaded instead of it.
        setUnqueuedSaveFlag(instance);
        if (!hasUnqueuedSave(instance)) {
            BOOST_THROW_EXCEPTION(LocalStorage::FileWriteError("The unqueued-save flag could not be set")
                                  << LocalStorage::errinfo_path(getPathForInstanceDataUnqueuedSaveFlag(instance)));
        }
        Zyr::filesystem::rename(temporary, target);
    } catch (...) {
        boost::system::error_code ignored;
        Zyr::filesystem::remove(temporary, ignored);
        throw;
    }
    formsSyncToDisk(dataFolder);
}

void FormsSourceImpl::saveInstanceData(NodeIDPtr library, NodeIDPtr instance, const std::string& data)
{
    if (data.empty()) {
        ZYR_ERROR(kFormsSavingChannel, "{0}", kFormsEmptySaveMessage);
        return;
    }
    const std::lock_guard<std::recursive_mutex> lock(cacheMutex);
    replaceInstanceData(instance, data);

    const DataStorePtr store = getDataStore();
    if (!store) {
        return;
    }
    const NodePtr node = getNode(*instance);
    if (node && node->getNodeDataHandle()) {
        const FormMetadataPtr metadata = getFormMetadata(instance);
        if (metadata) {
            JsonWrapper record;
            record.setSubObject(metadataField, metadata);
            if (!metadata->gettitle().empty()) {
                node->setTitle(metadata->gettitle());
            }
            node->setUploadFilename(formsUploadFilename(*metadata, node));
            if (!metadata->getstate().empty()) {
                node->setState(metadata->getstate());
            }
            node->setBinaryLastModifiedTime(Time::toInt64Millis(Time::currentUTCTime()));
            node->setServerPtr(store->getServer());
            node->setMetadata(Metadata(record), true);

            if (instance->getValue() < 0) {
                const boost::filesystem::path backup = getMetadataIndexFilename(metadata);
                if (!backup.empty()) {
                    ZYR_WARN(kFormsSavingChannel, "Creating backup metadata file for node at: {0}", backup.string());
                    JsonWrapper(node->writeNodeJson()->getRawObjectCopy()).save(backup, Zyr::Crypto::KeyType::BinaryData);
                }
            }
        }
    }
    Node::sendNodeIDInvalidatedChildren(library);
}

std::string FormsSourceImpl::submitInstanceData(NodeIDPtr library, NodeIDPtr instance, const std::string& data)
{
    std::unique_lock<std::recursive_mutex> lock(cacheMutex);
    // An empty text would queue whatever the data file holds and report an
    // unsent form as submitted.
    if (data.empty()) {
        ZYR_ERROR(kFormsSavingChannel, "{0}", kFormsEmptySaveMessage);
        return {};
    }
    const DataStorePtr store = getDataStore();
    if (!store) {
        return {};
    }
    const boost::shared_ptr<NodeFactory> factory = store->getNodeFactory();
    const NodePtr libraryNode = factory->getNode(library->clone());
    if (!libraryNode) {
        return {};
    }
    const NodePtr node = factory->getNode(instance->clone());
    if (!node) {
        return {};
    }
    node->setServerPtr(store->getServer());
    if (!getLibrary(library)) {
        return {};
    }
    const FormMetadataPtr metadata = getFormMetadata(instance);
    if (!metadata) {
        // Without the metadata there is no state to choose the folder by.
        ZYR_ERROR(kFormsSavingChannel, "No metadata for form instance {0}; not submitting it", instance->toString());
        return {};
    }
    const NodeIDPtr folder = getFormUploadFolderNodeIdPtr(library, metadata->getstate());
    if (!folder) {
        throw std::runtime_error("Unexpected null upload folder - we shouldn't be trying to upload to this form library.");
    }
    node->setUploadDestination(folder);
    node->setChannelParent(folder->getValue());
    node->setContentType(ContentTypes::application_vnd_velmorforms);
    saveInstanceData(library, instance, data);
    if (metadata->gettitle().empty()) {
        node->setTitle(generateSubmittedTitleStamp());
    }
    const std::string result = node->getUploadFilename();

    const boost::shared_ptr<UploadQueue> uploads = store->getUploadQueue();
    const boost::shared_ptr<UploadQueueItem> earlier = uploads->findItemByServerSideNodeID(node);
    const FormsEnqueueWaitPtr enqueued = formsWatchEnqueue(folder);
    node->uploadNodeData(getPathForInstanceData(library, instance).string(), false, std::string());
    // The hand-over queues on a worker thread: wait for it without the
    // lock. Until its item holds a copy the flag stays, so the saved data
    // is what loads, also after a crash.
    lock.unlock();
    if (formsAwaitEnqueue(*enqueued, [&] { return formsNewItem(uploads->findItemByServerSideNodeID(node), earlier); },
                          uploadHandOverWait.load())) {
        resetUnqueuedSaveFlag(instance);
    } else {
        ZYR_WARN(kFormsSavingChannel, "The upload of form instance {0} was not queued; its save stays unqueued",
                 instance->toString());
    }
    return result;
}

std::string FormsSourceImpl::loadInstanceData(NodeIDPtr, NodeIDPtr instance)
{
    return getDataForNode(instance);
}

void FormsSourceImpl::deleteSyncedFormInstance(NodeIDPtr library, NodeIDPtr instance)
{
    const DataStorePtr store = instance ? getDataStore() : DataStorePtr();
    const boost::shared_ptr<Server> server = store ? store->getServer() : boost::shared_ptr<Server>();
    if (!server) {
        return;
    }
    const NodePtr node = store->getNodeFactory()->getNode(instance->clone());
    if (!node) {
        removeInstanceData(library, instance);
        return;
    }
    // The pending upload and the local files go only once the server has
    // deleted its copy: a refused delete must not lose an unsent submission.
    const auto action = boost::make_shared<DeleteChannelNodeAction>(server, NodeList{node});
    const HandlerId onSucceeded = nextHandlerId();
    const HandlerId onFailed = nextHandlerId();
    const auto finish = [library, instance, node, onSucceeded, onFailed](const FormsSourceImplPtr& source,
                                                                        bool succeeded) {
        EventBus::sharedInstance().unsubscribe(onSucceeded);
        EventBus::sharedInstance().unsubscribe(onFailed);
        source->finishSyncedDelete(library, instance, node, succeeded);
    };
    const FormsSavingHandler succeeded = [finish](const FormsSourceImplPtr& source, const EventPtr&) {
        finish(source, true);
    };
    const FormsSavingHandler failed = [finish](const FormsSourceImplPtr& source, const EventPtr&) {
        finish(source, false);
    };
    EventBus::subscribeWeak(this, succeeded, onSucceeded, typeid(ServerActionSucceeded), *action);
    EventBus::subscribeWeak(this, failed, onFailed, typeid(ServerActionFailed), *action);
    action->execute();
}

void FormsSourceImpl::finishSyncedDelete(const NodeIDPtr& library, const NodeIDPtr& instance, const NodePtr& node,
                                         bool succeeded)
{
    if (!succeeded) {
        ZYR_WARN(kFormsSavingChannel, "The server did not delete form instance {0}; its local data is kept",
                 instance->toString());
        return;
    }
    if (const DataStorePtr store = getDataStore()) {
        const boost::shared_ptr<UploadQueue> uploads = store->getUploadQueue();
        if (const auto item = uploads->findItemByServerSideNodeID(node)) {
            uploads->discardItem(item);
        }
    }
    removeInstanceData(library, instance);
}

bool FormsSourceImpl::moveToArchive(const boost::filesystem::path& file, boost::system::error_code& error) const
{
    const boost::filesystem::path archived = archiveFolder / file.filename();
    Zyr::filesystem::rename(file, archived, error);
    if (error) {
        return false;
    }
    // A rename keeps the old time, and the sweep would then take it at the
    // next login.
    boost::filesystem::last_write_time(archived, std::time(nullptr), error);
    return !error;
}

void FormsSourceImpl::removeInstanceData(NodeIDPtr library, NodeIDPtr instance)
{
    if (!instance) {
        return;
    }
    const std::lock_guard<std::recursive_mutex> lock(cacheMutex);
    // Read before the caches go: reading after would put the instance back
    // into them while the index still holds it.
    const FormMetadataPtr metadata = getFormMetadata(instance);

    const boost::filesystem::path dataFile = getPathForInstanceData(library, instance);
    boost::system::error_code status;
    if (boost::filesystem::symlink_status(dataFile, status).type() != boost::filesystem::file_not_found) {
        boost::system::error_code error;
        if (!moveToArchive(dataFile, error)) {
            ZYR_WARN(kFormsRemovalChannel, "Unable to move form data: {0} file to archive because of error: {1}",
                     dataFile.string(), error.message());
        }
    }
    metadataCache.erase(instance);
    nodeCache.erase(instance);

    if (metadata) {
        const boost::filesystem::path backup = getMetadataIndexFilename(metadata);
        if (!backup.empty()) {
            boost::system::error_code error;
            if (!moveToArchive(backup, error)) {
                ZYR_WARN(kFormsRemovalChannel,
                         "Unable to move form instance data: {0} file to archive because of error: {1}",
                         backup.string(), error.message());
            }
        }
    }
    if (const boost::shared_ptr<NodeIndex> index = nodeIndexOf(getDataStore())) {
        index->remove(*instance);
    }
    Node::sendNodeIDInvalidatedChildren(library);
}
