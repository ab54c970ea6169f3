/*
 * Keeps a checked-out copy and its node in step in both directions, with the recorded ancestor
 * hash as the link: a copy that hashes differently holds an edit to upload, and a node whose
 * stored hash differs has other data to offer. Edits go through notifyDocumentChanged to the
 * uploader, and uploadIfModified queues the copy before it records the new hash and saves the
 * index. Node events lead the other way, to a question and then updateFile. startFileWatcher must
 * run before changes can be passed on, and stopAll ends subscriptions, watcher and uploader.
 */
#include "Keldar/Data/EditableDocumentImpl.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/EditableDocumentUploader.h"
#include "Keldar/Data/FileWatcher.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Interface/Dialogs.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/JSON/JsonWriter.h"
#include "Keldar/LocalisedString.h"
#include "Keldar/Server/EditingManager.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Halvik/Async/MainRunLoop.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/filesystem/operations.hpp>
#include <boost/throw_exception.hpp>

#include <fstream>

namespace fs = boost::filesystem;

namespace {

const char* const kEditableDocumentChannel = "EditableDocument";

// Called from the member initialiser list, so a null node throws here before the constructor body
// dereferences it.
NodeIDPtr editableDocumentNodeIDOf(const boost::shared_ptr<Node>& node)
{
    if (!node) {
        BOOST_THROW_EXCEPTION(Zyr::NullPointerException());
    }
    return node->getIDPtr();
}

NodeIDPtr editableDocumentNodeIDOf(const boost::shared_ptr<JsonWrapper>& entry)
{
    const NodeIDPtr id = NodeID::parseArchiveString(entry->getString("nodeID"));
    ZYR_ASSERT(id);
    return id;
}

// File times are read in whole seconds, so the result is a multiple of 1000: second 12 gives
// 12000. The unit matches the node's own modification time.
std::int64_t editableDocumentWriteTimeMillis(const fs::path& path)
{
    return static_cast<std::int64_t>(fs::last_write_time(path)) * 1000;
}

// The uploader's thread holds the factory for the look-up: a sign-out may
// install another one meanwhile.
NodePtr editableDocumentNodeFor(const NodeIDPtr& id)
{
    if (!id) {
        return NodePtr();
    }
    const NodeFactoryPtr factory = NodeFactory::sharedPtr();
    // A missing id and a missing factory both end in an empty node, which leaves callers a single
    // case to test.
    return factory ? factory->getNode(id) : NodePtr();
}

// Whether the node's newest queued upload holds this content: what a
// process that died between queueing an edit and recording it leaves. A
// second item would reach the server after the first with the old ancestor,
// as a conflict with the user's own edit.
bool editableDocumentNewestUploadHolds(const NodeIDPtr& id, const std::string& hash)
{
    const boost::shared_ptr<DataStore> store = getApp()->getDataStore();
    const boost::shared_ptr<UploadQueue> queue = store ? store->getUploadQueue() : boost::shared_ptr<UploadQueue>();
    if (!queue || !id) {
        return false;
    }
    boost::shared_ptr<UploadQueueItem> newest;
    // The last match wins, which relies on the queue listing its items oldest first. Only the
    // newest may count: with edits A and then B queued, a copy changed back to A is a real change
    // and has to be queued again.
    for (const boost::shared_ptr<UploadQueueItem>& item : queue->getUploadItems()) {
        const NodeIDPtr server = item->getServerSideNodeID();
        if (server && *server == *id) {
            newest = item;
        }
    }
    return newest && LocalStorage().hashOfFile(newest->getEnqueuedDataPath(), Zyr::Crypto::KeyType::BinaryData) == hash;
}

} // namespace

EditableDocumentImpl::EditableDocumentImpl(const boost::shared_ptr<EditingManager>& manager,
                                           const boost::shared_ptr<Node>& node, const fs::path& filePath)
    : nodeID(editableDocumentNodeIDOf(node))
    , filePath(filePath)
    , editingManager(manager)
{
    // For a file node the copy must already stand at the path, since its time and hash are read
    // now. Other nodes start with time 0 and an empty hash.
    if (node->isFile()) {
        updateCheckoutTimeAndHash();
    }
    updateTitle();
}

// The time and hash come from the entry and not from the copy, so an edit made while the program
// was not running still differs from the ancestor and is found. An entry without "ancestorHash" is
// read through "checkoutHash"; save writes only the former, so the key changes when the entry is
// next saved.
EditableDocumentImpl::EditableDocumentImpl(const boost::shared_ptr<EditingManager>& manager,
                                           const boost::shared_ptr<JsonWrapper>& entry)
    : nodeID(editableDocumentNodeIDOf(entry))
    , filePath(entry->getString("filePath"))
    , checkoutBinaryLastModifiedTime(entry->getInt64_t("checkoutBinaryLastModifiedTime"))
    , ancestorHash(entry->hasKey("ancestorHash") ? entry->getString("ancestorHash")
                                                 : entry->getString("checkoutHash"))
    , editingManager(manager)
{
    updateTitle();
}

EditableDocumentImpl::~EditableDocumentImpl()
{
    // An exception leaving a destructor would end the process, so it is logged instead. No
    // shared_ptr owns the object any more at this point, which means stopAll must not come to use
    // shared_from_this.
    try {
        stopAll();
    } catch (...) {
        ZYR_LOG_EXCEPTION(kEditableDocumentChannel, "Unexpected exception shutting down a document");
    }
}

void EditableDocumentImpl::save(JsonWriter& writer) const
{
    // nodeID and filePath are const and need no lock; it is held for the hash and the time, which
    // recordTimeAndHash may be replacing on another thread.
    std::lock_guard<std::mutex> lock(recordMutex_);
    writer.write("nodeID", nodeID ? nodeID->archiveToString() : std::string());
    writer.write("filePath", filePath.string());
    writer.write("ancestorHash", ancestorHash);
    writer.write("checkoutBinaryLastModifiedTime", static_cast<long long>(checkoutBinaryLastModifiedTime));
}

bool EditableDocumentImpl::exists() const
{
    boost::system::error_code error;
    const fs::file_status status = fs::status(filePath, error);
    return !error && status.type() != fs::file_not_found && status.type() != fs::status_error;
}

bool EditableDocumentImpl::isUploadable() const
{
    const NodePtr node = editableDocumentNodeFor(nodeID);
    // A node whose writable state is not yet defined counts as not uploadable, and updateFile then
    // leaves the watcher off.
    return node && node->isWritableDefined() && node->getWritable(false);
}

bool EditableDocumentImpl::isDocumentModified() const
{
    return LocalStorage().hashOfFile(filePath, Zyr::Crypto::KeyType::Unencrypted) != getAncestorHash();
}

bool EditableDocumentImpl::isNodeDataModified() const
{
    const NodePtr node = editableDocumentNodeFor(nodeID);
    // Each case that leaves nothing to compare, here and below, answers false, so
    // onNodeDataFileBecamePresent asks the user nothing unless a difference is established.
    if (!node) {
        ZYR_WARN(kEditableDocumentChannel,
                 "Unable to get node {0} from factory when checking for node data modifications", nodeID);
        return false;
    }
    const boost::shared_ptr<NodeDataHandle> handle = node->getNodeDataHandle();
    if (!handle) {
        ZYR_WARN(kEditableDocumentChannel, "Unable to get node data handle for  {0} for node data modifications",
                 nodeID);
        return false;
    }
    const boost::optional<std::string> hash = handle->getInfo().getDataHash();
    if (!hash) {
        ZYR_WARN(kEditableDocumentChannel, "Unable to get node data hash for {0} for node data modifications",
                 nodeID);
        return false;
    }
    return *hash != getAncestorHash();
}

bool EditableDocumentImpl::updateFile()
{
    const NodePtr node = editableDocumentNodeFor(nodeID);
    if (!node) {
        ZYR_WARN(kEditableDocumentChannel, "Node for {0} was not available, update of checkout file skipped", nodeID);
        return false;
    }
    // The watcher stops before the copy is rewritten, so that the program's own writing is not
    // taken for an edit by the user.
    stopFileWatcher();
    if (!copyNodeData(node, filePath, false)) {
        return false;
    }
    // The record is renewed before watching resumes; otherwise the refreshed content would differ
    // from the old ancestor hash and look like an edit.
    updateCheckoutTimeAndHash();
    if (isUploadable()) {
        startFileWatcher();
    }
    return true;
}

void EditableDocumentImpl::updateCheckoutTimeAndHash()
{
    // The time first: a missing copy throws before anything is recorded.
    const std::int64_t time = editableDocumentWriteTimeMillis(filePath);
    // The hash is computed as an argument, before recordTimeAndHash takes its lock, so a large
    // file does not hold up readers of the record.
    recordTimeAndHash(time, LocalStorage().hashOfFile(filePath, Zyr::Crypto::KeyType::Unencrypted));
}

void EditableDocumentImpl::recordTimeAndHash(std::int64_t time, const std::string& hash)
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    checkoutBinaryLastModifiedTime = time;
    ancestorHash = hash;
}

std::int64_t EditableDocumentImpl::getCheckoutBinaryLastModifiedTime() const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    return checkoutBinaryLastModifiedTime;
}

std::string EditableDocumentImpl::getAncestorHash() const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    // Returned by value, because another thread may replace the string as soon as the lock is
    // released.
    return ancestorHash;
}

std::string EditableDocumentImpl::getTitle() const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    return title;
}

void EditableDocumentImpl::updateTitle()
{
    // If the node no longer resolves, the last known title stays; onNodeDeleted depends on that
    // for its message.
    if (const NodePtr node = editableDocumentNodeFor(nodeID)) {
        std::lock_guard<std::mutex> lock(recordMutex_);
        title = node->getTitle();
    }
}

void EditableDocumentImpl::startFileWatcher()
{
    // This needs an owning shared_ptr and throws without one, so the watcher cannot be started
    // from a constructor.
    const EditableDocumentPtr self = shared_from_this();
    boost::shared_ptr<Zyr::filesystem::FileWatcher> watcher;
    {
        std::lock_guard<std::mutex> lock(partsMutex_);
        // Both parts are made only when absent, so a repeated start reuses them. The uploader must
        // exist before the watcher starts, since notifyDocumentChanged drops a change that finds
        // no uploader.
        if (!uploader) {
            uploader = EditableDocumentUploader::make(self);
        }
        if (!fileWatcher) {
            fileWatcher = Zyr::filesystem::FileWatcher::construct(self);
        }
        // The local pointer keeps the watcher alive through start, even if stopFileWatcher empties
        // the member in the meantime.
        watcher = fileWatcher;
    }
    watcher->start();
}

void EditableDocumentImpl::stopFileWatcher()
{
    boost::shared_ptr<Zyr::filesystem::FileWatcher> watcher;
    {
        std::lock_guard<std::mutex> lock(partsMutex_);
        // Swapping under the lock lets only one of two concurrent callers get the watcher and stop
        // it. The uploader is left in place, so a change already reported can still be sent.
        watcher.swap(fileWatcher);
    }
    if (watcher) {
        watcher->stop();
    }
}

void EditableDocumentImpl::checkForCleanup()
{
    boost::shared_ptr<Zyr::filesystem::FileWatcher> watcher;
    {
        std::lock_guard<std::mutex> lock(partsMutex_);
        watcher = fileWatcher;
    }
    if (watcher) {
        watcher->checkForCleanup();
    }
}

void EditableDocumentImpl::notifyDocumentChanged()
{
    boost::shared_ptr<EditableDocumentUploader> current;
    {
        std::lock_guard<std::mutex> lock(partsMutex_);
        current = uploader;
    }
    // The uploader exists from the first startFileWatcher until stopAll. A change reported outside
    // that span is logged and goes no further.
    if (!current) {
        ZYR_ERROR(kEditableDocumentChannel, "notifyDocumentChanged called before start on {0}",
                  fmt::ptr(this));
        return;
    }
    current->setUploadRequired();
}

void EditableDocumentImpl::notifyDocumentClosed()
{
    boost::shared_ptr<EditableDocumentUploader> current;
    {
        std::lock_guard<std::mutex> lock(partsMutex_);
        current = uploader;
    }
    // Unlike a change, a close that finds no uploader is ignored without a log entry.
    if (current) {
        current->setCleanupRequired();
    }
}

// The result tells the uploader whether it is finished, not whether something was sent: true also
// covers a missing node, one that is not uploadable and unchanged content. False means the same
// call should be made again later.
bool EditableDocumentImpl::uploadIfModified()
{
    const NodePtr node = editableDocumentNodeFor(nodeID);
    if (!node) {
        // Nothing can take the edit; say so rather than drop it unseen.
        ZYR_ERROR(kEditableDocumentChannel, "Node for {0} was not available, changes to {1} were not uploaded", nodeID,
                  filePath.string());
        return true;
    }
    if (!isUploadable()) {
        return true;
    }
    std::ifstream copy(filePath.string(), std::ios::binary);
    if (!copy) {
        return false;
    }
    const std::string hash = LocalStorage::hashOfStream(copy);
    // A read that broke off hashes nothing: tried again like a copy that
    // could not be opened, never sent as a change.
    if (hash.empty()) {
        return false;
    }
    // Read once and used for both the comparison and the upload, so the edit is sent with the very
    // ancestor it was compared with.
    const std::string previous = getAncestorHash();
    if (hash == previous) {
        return true;
    }
    if (editableDocumentNewestUploadHolds(nodeID, hash)) {
        ZYR_WARN(kEditableDocumentChannel, "The changes to {0} are already queued for upload; not queued again",
                 filePath.string());
        // Only the record was missing, so storing the hash makes the next check find no change.
        recordUploaded(hash);
        return true;
    }
    // The hash is recorded only once the upload item is on disk: recorded
    // before, a failure or a crash in between would leave an edit that no
    // later check sends. Not queued: false, and the uploader tries again.
    // A failure to store or queue it (a full disk) is one more reason to
    // try again, not to end the uploader.
    bool queued = false;
    try {
        queued = node->uploadNodeData(filePath.string(), false, previous, true);
    } catch (...) {
        ZYR_LOG_EXCEPTION(kEditableDocumentChannel, "Unable to hand over the changes to " + filePath.string());
    }
    if (!queued) {
        ZYR_WARN(kEditableDocumentChannel, "The changes to {0} were not queued for upload; trying again",
                 filePath.string());
        return false;
    }
    recordUploaded(hash);
    return true;
}

void EditableDocumentImpl::recordUploaded(const std::string& hash)
{
    // recordTimeAndHash has released recordMutex_ by the time the manager saves. Holding it across
    // that call would deadlock, because save on this document locks the same non-recursive mutex.
    recordTimeAndHash(editableDocumentWriteTimeMillis(filePath), hash);
    // The manager is held weakly and may be gone; the new hash then lives in memory only.
    if (const EditingManagerPtr manager = editingManager.lock()) {
        manager->save();
    }
}

bool EditableDocumentImpl::cleanupFile()
{
    if (const EditingManagerPtr manager = editingManager.lock()) {
        return manager->cleanupDocument(nodeID);
    }
    return false;
}

bool EditableDocumentImpl::deleteFile()
{
    if (exists()) {
        boost::system::error_code error;
        // Owner read and write: enough to remove a read-only copy.
        fs::permissions(filePath, fs::owner_read | fs::owner_write, error);
        // A failed reset is only logged. The removal is tried all the same, and its own result
        // decides.
        if (error) {
            ZYR_ERROR(kEditableDocumentChannel, "Unable to reset file permissions on File {0}, error code: {1}",
                      filePath.string(), error.message());
        }
        error.clear();
        fs::remove(filePath, error);
        if (error) {
            ZYR_ERROR(kEditableDocumentChannel, "Unable to remove File {0}, error code: {1}", filePath.string(),
                      error.message());
            // Returning here keeps the sidecar as well, so a copy that stays does not lose its
            // policy file.
            return false;
        }
    }
    const fs::path policyFile = policyFilePathFor(filePath);
    boost::system::error_code error;
    // symlink_status looks at the entry itself and does not follow a link, so a link whose target
    // is gone is still found and removed.
    const fs::file_status status = fs::symlink_status(policyFile, error);
    if (!error && status.type() != fs::file_not_found) {
        fs::remove(policyFile, error);
        // A sidecar that cannot be removed does not change the result, which speaks for the copy
        // alone.
        if (error) {
            ZYR_ERROR(kEditableDocumentChannel, "Unable to remove policy file {0}, error code: {1}",
                      policyFile.string(), error.message());
        }
    }
    return true;
}

void EditableDocumentImpl::reattachDocument()
{
    if (const EditingManagerPtr manager = editingManager.lock()) {
        // The manager takes the document back before events are subscribed, as the handlers for
        // refresh and deletion work through it. Without a manager nothing happens.
        manager->reattachDocument(nodeID);
        subscribeToNodeEvents();
    }
}

// The address stays the same for the object's whole life, so stopAll can work out the ids again
// without storing them. An object is larger than three bytes, so its ids do not meet those of a
// neighbour: a document at 4096 uses 4096, 4097 and 4098.
HandlerId EditableDocumentImpl::handlerIdBase() const
{
    return static_cast<HandlerId>(reinterpret_cast<std::intptr_t>(this));
}

void EditableDocumentImpl::subscribeToNodeEvents()
{
    // The id is the key of all three subscriptions, so a document without one receives no node
    // events.
    if (!nodeID) {
        return;
    }
    const HandlerId base = handlerIdBase();
    EventBus::subscribeWeak<EditableDocumentImpl>(
        this,
        [](const boost::shared_ptr<EditableDocumentImpl>& self, const EventPtr& event) {
            self->onNodeDataFileBecamePresent(event);
        },
        base, typeid(NodeEvents::NodeDataFileBecamePresent), *nodeID);
    EventBus::subscribeWeak<EditableDocumentImpl>(
        this, [](const boost::shared_ptr<EditableDocumentImpl>& self, const EventPtr&) { self->updateTitle(); },
        base + 1, typeid(NodeEvents::NodePropertiesUpdated), *nodeID);
    EventBus::subscribeWeak<EditableDocumentImpl>(
        this,
        [](const boost::shared_ptr<EditableDocumentImpl>& self, const EventPtr& event) {
            self->onNodeDeleted(event);
        },
        base + 2, typeid(NodeEvents::NodeDeleted), *nodeID);
}

void EditableDocumentImpl::onNodeDataFileBecamePresent(const EventPtr& event)
{
    if (Halvik::MainRunLoop::isMainThread()) {
        // The queued task holds the document weakly, so one that is discarded before a worker
        // picks the task up is not kept alive by it.
        const boost::weak_ptr<EditableDocumentImpl> weakSelf
            = boost::static_pointer_cast<EditableDocumentImpl>(shared_from_this());
        WorkQueue::sharedInstance().performOnWorkerThread([weakSelf, event] {
            if (const boost::shared_ptr<EditableDocumentImpl> self = weakSelf.lock()) {
                self->onNodeDataFileBecamePresent(event);
            }
        });
        return;
    }
    // The lock is tried and not waited for: while a question for this document is open, a further
    // event is dropped instead of lining up a second question. Nothing is lost if the user agrees,
    // since updateFile copies the data that is current at that moment.
    std::unique_lock<std::mutex> documentLock(documentMutex, std::try_to_lock);
    if (!documentLock.owns_lock()) {
        return;
    }
    // The event says only that data is present, not that it is different; matching hashes end here
    // without a question.
    if (!isNodeDataModified()) {
        return;
    }
    askToRefresh();
}

void EditableDocumentImpl::askToRefresh()
{
    NodePtr node = editableDocumentNodeFor(nodeID);
    if (!node) {
        return;
    }
    // Unlike the document's own lock this one waits, so questions from several documents follow
    // one another and none is dropped.
    std::lock_guard<std::mutex> dialogLock(dialogMutex);
    const std::string caption = LocalisedString::editableDocument_node_updated_title();
    if (getApp()->showDialog(true, LocalisedString::editableDocument_node_changed(node->getTitle()), caption,
                             Dialogs::DialogButtons::YesNo, Dialogs::DialogStyle::Question)
        != Dialogs::DialogResult::Yes) {
        return;
    }
    for (;;) {
        // A dialog can stay open for a long time, so the node and the manager are checked again in
        // each round. If either has gone, for instance after a sign-out, the loop ends without a
        // message.
        node = editableDocumentNodeFor(nodeID);
        if (!node || !editingManager.lock()) {
            return;
        }
        if (updateFile()) {
            return;
        }
        if (getApp()->showDialog(true, LocalisedString::editableDocument_node_updated_tryagain(node->getTitle()),
                                 caption, Dialogs::DialogButtons::YesNo, Dialogs::DialogStyle::Question)
            != Dialogs::DialogResult::Yes) {
            return;
        }
    }
}

void EditableDocumentImpl::onNodeDeleted(const EventPtr&)
{
    // The message is built first and from the recorded title, because the deleted node may no
    // longer resolve.
    const std::string message = LocalisedString::editableDocument_node_lost_access(getTitle());
    if (const EditingManagerPtr manager = editingManager.lock()) {
        // The clean-up does not wait for the user to close the dialog. The manager may let go of
        // the document here, but the event handler's own shared_ptr keeps it alive until this
        // function returns.
        manager->cleanupDocument(nodeID);
    }
    getApp()->showDialog(true, message, LocalisedString::editableDocument_node_deleted_title(),
                         Dialogs::DialogButtons::OK, Dialogs::DialogStyle::Question);
}

void EditableDocumentImpl::shutdown()
{
    stopAll();
}

void EditableDocumentImpl::stopAll()
{
    // The order follows the flow of work: events first, so that no new handler starts, then the
    // watcher that reports changes, and last the uploader that sends them. After shutdown the
    // destructor comes through here again and finds both pointers empty.
    const HandlerId base = handlerIdBase();
    EventBus& bus = EventBus::sharedInstance();
    bus.unsubscribe(base);
    bus.unsubscribe(base + 1);
    bus.unsubscribe(base + 2);
    stopFileWatcher();
    boost::shared_ptr<EditableDocumentUploader> current;
    {
        std::lock_guard<std::mutex> lock(partsMutex_);
        current.swap(uploader);
    }
    if (current) {
        // Called outside partsMutex_, since the uploader's own calls into the document may need
        // that mutex in the meantime.
        current->stop();
    }
}
