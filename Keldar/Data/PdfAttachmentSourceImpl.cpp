/*
 * Keeps the attachment records of PDF containers in memory, mirrors them to a JSON file and
 * answers node, child-list and data requests from them. init loads the records,
 * storePdfAttachments merges a container's fresh list into them, and nodeDeleted drops those of a
 * deleted container; both changes are followed by a save. Data comes on demand:
 * requestForAttachmentData raises an extraction request carrying the NodeData, and
 * extractionFinished ends the download on the NodeData that comes back. An upload raises events
 * for the attachment and its container instead. recordsMutex guards the records these paths share,
 * and init needs the source to be owned by a shared pointer already.
 */
#include "Keldar/Data/PdfAttachmentSourceImpl.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/UUID.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <set>
#include <stdexcept>

namespace {

const char* const kPdfAttachmentChannel = "PdfAttachmentSource";

using PdfFileListID = NodeIDConcreteType<NodeIDTypes::PdfFileList_type>;
using PdfAttachmentID = NodeIDConcreteType<NodeIDTypes::PdfAttachment_type>;
using PdfChannelNodeID = NodeIDConcreteType<NodeIDTypes::ChannelNode_type>;
using PdfBrowseChannelNodeID = NodeIDConcreteType<NodeIDTypes::BrowseChannelNode_type>;

// Tells identities apart by type, because the value alone is ambiguous: a container and its
// attachment list carry the same value.
template <class ID>
bool pdfIsOfType(const NodeID& id)
{
    return id.getType() == ID::type();
}

void pdfRaise(const EventPtr& event)
{
    EventBus::sharedInstance().raise(event, DispatchType::WorkerThread);
}

// What a store changed, to be announced once recordsMutex is released.
struct PdfStoreChange {
    enum Kind { Deleted, Replaced } kind;
    std::int64_t id;
};

} // namespace

// The record gets no "Id" here; storePdfAttachments assigns one only if the name turns out to be
// new for the container. A missing container identity is stored as 0.
void PdfAttachments::addAttachment(const std::string& name, const std::string& channelPath,
                                   const std::string& contentType, long size, std::int64_t lastModified)
{
    const PdfAttachmentRecordPtr record = boost::make_shared<PdfAttachmentRecord>();
    record->setContainerChannelNode(containerNodeID ? containerNodeID->getValue() : 0);
    record->setName(name);
    record->setChannelPath(channelPath);
    record->setContentType(contentType);
    record->setSize(size);
    record->setLastModified(lastModified);
    entries.push_back(record);
}

boost::shared_ptr<PdfAttachmentSource> PdfAttachmentSource::make(const boost::shared_ptr<DataStore>& dataStore)
{
    return boost::make_shared<PdfAttachmentSourceImpl>(dataStore);
}

// The function is pure virtual but still has a body, which is reached only by a qualified call
// such as the one at the start of PdfAttachmentSourceImpl::init. An override that leaves that call
// out skips the component's own init.
void PdfAttachmentSource::init()
{
    Zyr::Component::init();
}

void PdfAttachmentSource::shutdown()
{
    Zyr::Component::shutdown();
}

// The store must not be null, since its base path is read while the members are initialized. Event
// subscriptions wait for init, because shared_from_this needs an owning shared pointer, which does
// not exist yet during construction.
PdfAttachmentSourceImpl::PdfAttachmentSourceImpl(const boost::shared_ptr<DataStore>& dataStore)
    : HasDataStoreRef(dataStore), dataFolder(dataStore->getBasePath() / "PdfAttachments")
{
    registerAsNodeSource(NodeClasses::PdfFileList);
    registerAsChildLister(NodeClasses::PdfFileList);
    registerAsNodeSource(NodeClasses::PdfAttachment);
    registerAsChildLister(NodeClasses::PdfAttachment);
    Zyr::filesystem::create_private_directories(dataFolder);
}

// Covers a source that is destroyed without shutdown; the records are not saved on this path.
PdfAttachmentSourceImpl::~PdfAttachmentSourceImpl()
{
    handlers.unsubscribeAll();
}

void PdfAttachmentSourceImpl::init()
{
    PdfAttachmentSource::init();
    // The bus gets handlers that hold only a weak pointer, so a subscription does not keep the
    // source alive. Each call locks it first: the source then lives until the handler returns, and
    // an event arriving after its destruction does nothing.
    const boost::weak_ptr<PdfAttachmentSourceImpl> weakSelf = shared_from_this();
    const auto forward = [weakSelf](void (PdfAttachmentSourceImpl::*member)(const EventPtr&)) {
        return [weakSelf, member](const EventPtr& event) {
            if (const boost::shared_ptr<PdfAttachmentSourceImpl> self = weakSelf.lock()) {
                ((*self).*member)(event);
            }
        };
    };
    EventBus& bus = EventBus::sharedInstance();
    bus.subscribe(forward(&PdfAttachmentSourceImpl::nodeDeleted), handlers.nextHandlerId(),
                  typeid(NodeEvents::NodeDeleted));
    bus.subscribe(forward(&PdfAttachmentSourceImpl::extractionFinished), handlers.nextHandlerId(),
                  typeid(AppEvents::ExtractPdfAttachmentFinished));
    bus.subscribe(forward(&PdfAttachmentSourceImpl::dataFileBecameStale), handlers.nextHandlerId(),
                  typeid(NodeEvents::NodeDataFileBecameStale));
    loadAttachments();
}

void PdfAttachmentSourceImpl::shutdown()
{
    // Unsubscribing comes before the save, so that the file is written once the source has stopped
    // listening for events that change the records.
    handlers.unsubscribeAll();
    saveAttachments();
    PdfAttachmentSource::shutdown();
}

boost::filesystem::path PdfAttachmentSourceImpl::makeSavePath(const boost::shared_ptr<DataStore>& dataStore)
{
    return dataStore->getBasePath() / "PdfAttachments.json";
}

// Appends to the records without clearing them, so it is meant to run once, from init; a second
// run would list each stored attachment twice. A failure is logged and not passed on, so init
// still completes.
void PdfAttachmentSourceImpl::loadAttachments()
{
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    if (!dataStore) {
        return;
    }
    const boost::filesystem::path path = makeSavePath(dataStore);
    try {
        // No file is the normal state before the first save, so it is not logged as an error.
        if (!boost::filesystem::exists(path)) {
            return;
        }
        const JsonWrapper::Ptr stored = JsonWrapper::make();
        // A load that reports false is turned into an exception, so it ends in the same log entry
        // as one that throws.
        if (!stored->load(path, Zyr::Crypto::KeyType::NodeState)) {
            throw std::runtime_error("unreadable or not a JSON object: " + path.string());
        }
        const std::vector<JsonWrapper::Ptr> array = stored->getArrayOfObjects(arrayKey);
        std::lock_guard<std::recursive_mutex> lock(recordsMutex);
        for (const JsonWrapper::Ptr& element : array) {
            records.push_back(boost::make_shared<PdfAttachmentRecord>(element));
        }
    } catch (...) {
        ZYR_LOG_EXCEPTION(kPdfAttachmentChannel, "Error parsing PdfAttachments metadata");
    }
}

void PdfAttachmentSourceImpl::saveAttachments()
{
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    if (!dataStore) {
        return;
    }
    // Callers such as storePdfAttachments already hold this mutex, so the second lock on the same
    // thread works only because the mutex is recursive. Holding it through the write keeps the
    // records from changing between the copy into the array and the save.
    std::lock_guard<std::recursive_mutex> lock(recordsMutex);
    try {
        const JsonWrapper::Ptr stored = JsonWrapper::make();
        std::vector<JsonWrapper::Ptr> array;
        array.reserve(records.size());
        for (const PdfAttachmentRecordPtr& record : records) {
            array.push_back(JsonWrapper::make(record->getRawObjectCopy()));
        }
        stored->setArrayOfObjects(arrayKey, array);
        stored->save(makeSavePath(dataStore), Zyr::Crypto::KeyType::NodeState);
    } catch (...) {
        ZYR_LOG_EXCEPTION(kPdfAttachmentChannel, "Error writing cached PDF attachments list to datastore");
    }
}

void PdfAttachmentSourceImpl::raiseAttachmentDeleted(std::int64_t id)
{
    pdfRaise(boost::make_shared<NodeEvents::NodeDeleted>(boost::make_shared<const PdfAttachmentID>(id)));
}

void PdfAttachmentSourceImpl::unlinkAttachmentFile(const NodeID& id)
{
    // The error_code overload reports a failed removal without throwing, so a file that cannot be
    // removed does not interrupt the caller's work on the records.
    boost::system::error_code ignored;
    boost::filesystem::remove(pathToNodeData(id), ignored);
}

// Compares the value only, not the identity's type, so callers should pass an attachment identity.
// The returned pointer keeps the record alive even if it is erased from the vector after the lock
// is released.
PdfAttachmentRecordPtr PdfAttachmentSourceImpl::findAttachment(const NodeID& id)
{
    std::lock_guard<std::recursive_mutex> lock(recordsMutex);
    for (const PdfAttachmentRecordPtr& record : records) {
        if (record->getId() == id.getValue()) {
            return record;
        }
    }
    return {};
}

NodePtr PdfAttachmentSourceImpl::findContainerNode(std::int64_t value)
{
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    if (!dataStore) {
        return {};
    }
    const boost::shared_ptr<NodeFactory> factory = dataStore->getNodeFactory();
    if (!factory) {
        return {};
    }
    // A record stores only the container's number, not its type, so both identity types are tried
    // in turn with the same value.
    if (const NodePtr channelNode = factory->getNode(boost::make_shared<const PdfChannelNodeID>(value))) {
        return channelNode;
    }
    return factory->getNode(boost::make_shared<const PdfBrowseChannelNodeID>(value));
}

NodePtr PdfAttachmentSourceImpl::findContainerNodeForAttachment(const NodeID& id)
{
    NodePtr container;
    if (const PdfAttachmentRecordPtr record = findAttachment(id)) {
        container = findContainerNode(record->getContainerChannelNode());
    }
    if (!container) {
        ZYR_ERROR(kPdfAttachmentChannel, "Could not locate container ChannelNode for attachment {0}", id);
    }
    return container;
}

// Matches by name within one container. With "a" and "b" stored and a list of "b" and "c", "a" is
// dropped, "b" keeps its record and id, and "c" is added under a new id. The list and its
// container identity must be set, as both are dereferenced; the container node itself may be
// empty.
void PdfAttachmentSourceImpl::storePdfAttachments(const NodePtr& container, const PdfAttachmentsPtr& list)
{
    std::set<std::string> names;
    for (const PdfAttachmentRecordPtr& entry : list->entries) {
        names.insert(entry->getName());
    }
    const std::int64_t containerValue = list->containerNodeID->getValue();

    std::vector<PdfStoreChange> changes;
    {
        std::lock_guard<std::recursive_mutex> lock(recordsMutex);
        std::vector<PdfAttachmentRecordPtr> kept;
        for (auto at = records.begin(); at != records.end();) {
            const PdfAttachmentRecordPtr& record = *at;
            if (record->getContainerChannelNode() != containerValue) {
                ++at;
            } else if (names.count(record->getName())) {
                kept.push_back(record);
                ++at;
            } else {
                // The id is read before the erase, because record is a reference into the vector
                // and is no longer valid afterwards.
                changes.push_back({PdfStoreChange::Deleted, record->getId()});
                at = records.erase(at);
            }
        }

        for (const PdfAttachmentRecordPtr& entry : list->entries) {
            const std::string name = entry->getName();
            PdfAttachmentRecordPtr match;
            for (const PdfAttachmentRecordPtr& candidate : kept) {
                if (candidate->getName() == name) {
                    match = candidate;
                    break;
                }
            }
            if (!match) {
                // The unsigned random number is cast to the signed id type, so about half of the
                // ids are negative; pathToNodeData casts back when it builds the file name.
                entry->setId(static_cast<std::int64_t>(UUID::makeRandom().to_uint64()));
                records.push_back(entry);
                continue;
            }
            match->setSize(entry->getSize());
            match->setChannelPath(entry->getChannelPath());
            match->setContentType(entry->getContentType());
            // A different modification time, older or newer, means that the content changed. The
            // data file is removed so that the next request extracts it again, while the id stays
            // the same. With an equal time only size, path and content type are refreshed, and no
            // replacement is announced.
            if (match->getLastModified() != entry->getLastModified()) {
                match->setLastModified(entry->getLastModified());
                unlinkAttachmentFile(PdfAttachmentID(match->getId()));
                changes.push_back({PdfStoreChange::Replaced, match->getId()});
            }
        }

        saveAttachments();
        ZYR_DEBUG(kPdfAttachmentChannel, "Total cached attachments after store: {0}", records.size());
    }

    // The node data factory calls in while holding a node data lock: reach
    // it only with recordsMutex released.
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    const boost::shared_ptr<NodeDataFactory> dataFactory = dataStore ? dataStore->getNodeDataFactory() : nullptr;
    for (const PdfStoreChange& change : changes) {
        if (change.kind == PdfStoreChange::Deleted) {
            raiseAttachmentDeleted(change.id);
            continue;
        }
        const NodeIDPtr id = boost::make_shared<const PdfAttachmentID>(change.id);
        if (dataFactory) {
            // The factory is told before the event goes out, so that a listener reacting to the
            // replacement does not find the old data still taken as current.
            dataFactory->existingDataIsStale(*id);
        }
        pdfRaise(boost::make_shared<NodeEvents::NodeWasReplaced>(id, id));
    }

    // The list identity reuses the container's value, which is what listChildrenFor compares with
    // each record. Children are invalidated on every store, even one that changed nothing.
    const NodeIDPtr listID = boost::make_shared<const PdfFileListID>(containerValue);
    if (container) {
        container->setAttachmentsNodeID(listID);
    }
    listID->sendInvalidatedChildren();
}

NodePtr PdfAttachmentSourceImpl::getNode(const NodeID& id)
{
    if (pdfIsOfType<PdfFileListID>(id)) {
        std::string title = "PDF Attachments";
        // The list node exists even if its container cannot be resolved; it then keeps the plain
        // title. A container titled "Report" gives "Report Attachments".
        if (const NodePtr container = findContainerNode(id.getValue())) {
            title = container->getTitle() + " Attachments";
        }
        return boost::make_shared<Node>(id, title, std::string());
    }
    if (!pdfIsOfType<PdfAttachmentID>(id)) {
        return {};
    }
    NodePtr node;
    if (const PdfAttachmentRecordPtr record = findAttachment(id)) {
        node = boost::make_shared<Node>(id, record->getName());
        node->setContentType(record->getContentType());
        node->setChannelPath(record->getChannelPath());
        node->setSizeBytes(record->getSize());
        node->setBinaryLastModifiedTime(record->getLastModified());
    } else {
        // An attachment identity without a record still yields a node, so callers cannot take a
        // non-empty result as proof that the attachment is known.
        node = boost::make_shared<Node>(id, "Unknown Attachment");
    }
    node->setNodeType(Node::NODE_TYPE_FILE);
    node->setServerPtr(getServer());
    return node;
}

NodeIDListPtr PdfAttachmentSourceImpl::listChildrenFor(const NodeID& id)
{
    // An empty pointer means that the identity is not a list; a container without attachments gets
    // a list of length zero instead.
    if (!pdfIsOfType<PdfFileListID>(id)) {
        return {};
    }
    const NodeIDListPtr ids = boost::make_shared<NodeIDList>();
    {
        std::lock_guard<std::recursive_mutex> lock(recordsMutex);
        for (const PdfAttachmentRecordPtr& record : records) {
            if (record->getContainerChannelNode() == id.getValue()) {
                ids->push_back(boost::make_shared<const PdfAttachmentID>(record->getId()));
            }
        }
    }
    ZYR_DEBUG(kPdfAttachmentChannel, "Returning list of {0} children", ids->size());
    return ids;
}

Time::SteadyTimePoint PdfAttachmentSourceImpl::getChildListExpiryFor(const NodeID&, Time::SteadyTimePoint since)
{
    return staleAtEveryLook(since);
}

boost::filesystem::path PdfAttachmentSourceImpl::pathToNodeData(const NodeID& id)
{
    // The unsigned cast keeps a minus sign out of the name: id -1 becomes
    // "PdfAttachment-18446744073709551615". Changing this format would cut existing data files off
    // from their records.
    return dataFolder / ("PdfAttachment-" + std::to_string(static_cast<std::uint64_t>(id.getValue())));
}

void PdfAttachmentSourceImpl::requestForAttachmentData(const Node& node, const boost::shared_ptr<NodeData>& data)
{
    if (data->isFilePresent()) {
        if (!data->isFileProcessed()) {
            data->fileEmplaced();
        }
        return;
    }
    const PdfAttachmentRecordPtr record = findAttachment(node.getID());
    if (!record) {
        ZYR_ERROR(kPdfAttachmentChannel, "Could not locate attachment record for {0}", node.getTitle());
        return;
    }
    const NodePtr container = findContainerNodeForAttachment(node.getID());
    if (!container) {
        return;
    }
    // Reached only when both record and container were found, so the early returns leave no
    // download marked as started. The NodeData travels with the event, and extractionFinished
    // later stops the download on it.
    data->downloadStarted();
    pdfRaise(boost::make_shared<AppEvents::ExtractPdfAttachmentRequested>(container, record->getName(), data));
}

void PdfAttachmentSourceImpl::extractionFinished(const boost::shared_ptr<Event>& event)
{
    const auto finished = boost::dynamic_pointer_cast<AppEvents::ExtractPdfAttachmentFinished>(event);
    if (!finished || !finished->getAttachmentNodeData()) {
        return;
    }
    const boost::shared_ptr<NodeData> data = finished->getAttachmentNodeData();
    if (finished->getSuccess()) {
        // The download is stopped before the file is reported emplaced. On failure it is stopped
        // with an error and nothing is emplaced.
        data->downloadStopped(Zyr::Error(false));
        data->fileEmplaced();
    } else {
        data->downloadStopped(Zyr::Error(true));
    }
}

void PdfAttachmentSourceImpl::uploadPdfAttachment(const NodeIDPtr& attachmentId, const std::string& path)
{
    const LocalStorage storage;
    InputStreamPtr input;
    try {
        // Only a failure to open the source file is swallowed here; other exceptions reach the
        // caller.
        input = storage.openRead(path, Zyr::Crypto::KeyType::Unencrypted);
    } catch (const LocalStorage::FileOpenError&) {
        ZYR_ERROR(kPdfAttachmentChannel, "Unable to open file for uploading as PDF attachment, path \"{0}\"", path);
        return;
    }

    // A copy that fails part-way must not destroy the attachment's previous
    // data: write beside it with the target's counter block, then rename.
    const boost::filesystem::path target = pathToNodeData(*attachmentId);
    const boost::filesystem::path temporary =
        target.parent_path() / (target.filename().string() + "." + UUID::makeRandom().toString() + ".partial");
    try {
        storage.openWrite(temporary, Zyr::Crypto::KeyType::BinaryData, target, LocalStorage::Truncate,
                          [&storage, &input](OutputStreamPtr output) { storage.copyData(input, output); });
    } catch (...) {
        // The removal must not throw, so that the bare throw below passes on the original copy
        // error.
        boost::system::error_code ignored;
        boost::filesystem::remove(temporary, ignored);
        throw;
    }

    const NodePtr node = getNode(*attachmentId);
    // Empty only if the identity is neither a list nor an attachment. An attachment without a
    // record gets past this check, but then has no container, so no edited event is raised for it.
    if (!node) {
        ZYR_ERROR(kPdfAttachmentChannel, "Could not create attachment node for \"{0}\"", path);
        return;
    }
    pdfRaise(boost::make_shared<NodeEvents::NodeWasReplaced>(attachmentId, attachmentId));
    if (const NodePtr container = findContainerNodeForAttachment(*attachmentId)) {
        pdfRaise(boost::make_shared<AppEvents::PdfAttachmentNodeEdited>(container, node->getTitle(),
                                                                         node->getNodeDataPtr()));
    }
}

void PdfAttachmentSourceImpl::nodeDeleted(const boost::shared_ptr<Event>& event)
{
    const auto deleted = boost::dynamic_pointer_cast<NodeEvents::NodeDeleted>(event);
    // Deletions of attachments, which this source raises itself, also arrive here and are turned
    // away by the type check.
    if (!deleted || !deleted->getID() || !pdfIsOfType<PdfChannelNodeID>(*deleted->getID())) {
        return;
    }
    const std::int64_t container = deleted->getID()->getValue();
    std::lock_guard<std::recursive_mutex> lock(recordsMutex);
    for (auto at = records.begin(); at != records.end();) {
        if ((*at)->getContainerChannelNode() != container) {
            ++at;
            continue;
        }
        // The event and the file name both need the record's id, so they come before the erase.
        raiseAttachmentDeleted((*at)->getId());
        unlinkAttachmentFile(PdfAttachmentID((*at)->getId()));
        at = records.erase(at);
    }
    saveAttachments();
}

void PdfAttachmentSourceImpl::dataFileBecameStale(const boost::shared_ptr<Event>& event)
{
    const auto stale = boost::dynamic_pointer_cast<NodeEvents::NodeDataFileBecameStale>(event);
    if (!stale || !stale->getID() || !pdfIsOfType<PdfChannelNodeID>(*stale->getID())) {
        return;
    }
    const NodeIDPtr id = stale->getID();
    std::lock_guard<std::recursive_mutex> lock(recordsMutex);
    // One matching record is enough, as the request names the container and not the attachment: a
    // container with five attachments raises one request, and one without records raises none.
    for (const PdfAttachmentRecordPtr& record : records) {
        if (record->getContainerChannelNode() != id->getValue()) {
            continue;
        }
        const boost::shared_ptr<DataStore> dataStore = getDataStore();
        const boost::shared_ptr<NodeFactory> factory = dataStore ? dataStore->getNodeFactory() : nullptr;
        if (const NodePtr container = factory ? factory->getNode(id) : NodePtr()) {
            pdfRaise(boost::make_shared<AppEvents::RefreshPdfAttachmentsRequested>(container));
            return;
        }
    }
}
