#include "Keldar/Data/UploadQueueImpl.h"
#include "Ostrum/FileSystem.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeSource/PendingUploadLister.h"
#include "Keldar/Workflow/AppEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/UUID.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace {

namespace fs = boost::filesystem;

const char* const kUploadQueueChannel = "UploadQueue";
const char* const kUploadPartialSuffix = ".partial";

nlohmann::json uploadIdJson(const NodeIDPtr& id)
{
    return id ? nlohmann::json(id->toString()) : nlohmann::json(nullptr);
}

NodeIDPtr uploadIdFromJson(const nlohmann::json& json)
{
    return json.is_string() ? NodeID::constructFromFileNameString(json.get<std::string>()) : NodeIDPtr();
}

std::string uploadRecordText(const UploadQueueItem::Fields& fields)
{
    nlohmann::json record;
    record["recordId"] = fields.recordId;
    record["sequence"] = fields.sequence;
    record["serverSideNodeID"] = uploadIdJson(fields.serverSideNodeID);
    record["clientSideNodeID"] = uploadIdJson(fields.clientSideNodeID);
    record["parentNodeID"] = uploadIdJson(fields.parentNodeID);
    record["name"] = fields.name;
    record["ancestorHash"] = fields.ancestorHash;
    record["contentType"] = fields.contentType;
    record["conflictBehaviour"] = static_cast<int>(fields.conflictBehaviour);
    record["donePreUpload"] = fields.donePreUpload;
    record["inFlight"] = fields.inFlight;
    nlohmann::json answers = nlohmann::json::array();
    for (const ConflictResolverUserInputFieldPtr& field : fields.userInputFields) {
        if (!field) {
            continue;
        }
        nlohmann::json answer;
        answer["fieldClass"] = field->getFieldClass();
        if (field->getIsField_LogMessage()) {
            answer["stringValue"] = field->getTextValue();
        } else {
            answer["booleanValue"] = field->getBoolValue();
        }
        answers.push_back(std::move(answer));
    }
    record["userInputFields"] = std::move(answers);
    return record.dump();
}

// Throws nlohmann's errors for a record of another shape.
UploadQueueItem::Fields uploadRecordFields(const std::string& text)
{
    const nlohmann::json record = nlohmann::json::parse(text);
    UploadQueueItem::Fields fields;
    fields.recordId = record.at("recordId").get<std::string>();
    fields.sequence = record.at("sequence").get<std::int64_t>();
    fields.serverSideNodeID = uploadIdFromJson(record.at("serverSideNodeID"));
    fields.clientSideNodeID = uploadIdFromJson(record.at("clientSideNodeID"));
    fields.parentNodeID = uploadIdFromJson(record.at("parentNodeID"));
    fields.name = record.at("name").get<std::string>();
    fields.ancestorHash = record.at("ancestorHash").get<std::string>();
    fields.contentType = record.at("contentType").get<std::string>();
    fields.conflictBehaviour = record.at("conflictBehaviour").get<int>() == UploadQueueItem::Overwrite
                                   ? UploadQueueItem::Overwrite
                                   : UploadQueueItem::Ask;
    fields.donePreUpload = record.at("donePreUpload").get<bool>();
    fields.inFlight = record.at("inFlight").get<bool>();
    for (const nlohmann::json& answer : record.at("userInputFields")) {
        const auto field = boost::make_shared<ConflictResolverUserInputField>(answer.at("fieldClass").get<std::string>());
        if (answer.contains("stringValue")) {
            field->setTextValue(answer["stringValue"].get<std::string>());
        } else {
            field->setBoolValue(answer.at("booleanValue").get<bool>());
        }
        fields.userInputFields.push_back(field);
    }
    return fields;
}

bool uploadSameId(const NodeIDPtr& left, const NodeIDPtr& right)
{
    return left && right && *left == *right;
}

void uploadRemoveQuietly(const fs::path& path)
{
    boost::system::error_code error;
    fs::remove(path, error);
    if (error) {
        ZYR_ERROR(kUploadQueueChannel, "Could not delete {0}: {1}", path.string(), error.message());
    }
}

} // namespace

UploadQueueImpl::UploadQueueImpl(const boost::shared_ptr<DataStore>& dataStore)
    : HasDataStoreRef(dataStore)
    , folder_(dataStore->getBasePath() / FolderName)
{
    load();
}

UploadQueueImpl::~UploadQueueImpl() = default;

void UploadQueueImpl::load()
{
    const fs::path items = folder_ / "Items";
    const fs::path copies = folder_ / "QueueData";
    Zyr::filesystem::create_private_directories(items);
    Zyr::filesystem::create_private_directories(copies);

    // The newest record of each node wins; an older one is what a crash
    // left while the node's item was being replaced.
    std::map<std::string, UploadQueueItem::Fields> byNode;
    std::vector<UploadQueueItem::Fields> withoutNode;
    // Names of the records kept for inspection, whose copies stay with them.
    std::vector<std::string> inspected;
    const LocalStorage storage;
    for (fs::directory_iterator it(items), end; it != end; ++it) {
        try {
            UploadQueueItem::Fields fields
                = uploadRecordFields(storage.openRead(it->path(), Zyr::Crypto::KeyType::NodeState)->readToString());
            if (fields.recordId != it->path().filename().string()) {
                ZYR_ERROR(kUploadQueueChannel, "Upload record {0} names another record; ignored, and kept with its copy {1}",
                          it->path().string(), (copies / it->path().filename()).string());
                inspected.push_back(it->path().filename().string());
                continue;
            }
            fields.enqueuedDataPath = copies / fields.recordId;
            nextSequence_ = std::max(nextSequence_, fields.sequence + 1);
            if (!fields.clientSideNodeID) {
                withoutNode.push_back(std::move(fields));
                continue;
            }
            UploadQueueItem::Fields& slot = byNode[fields.clientSideNodeID->toString()];
            if (slot.recordId.empty() || slot.sequence < fields.sequence) {
                if (!slot.recordId.empty()) {
                    uploadRemoveQuietly(items / slot.recordId);
                }
                slot = std::move(fields);
            } else {
                uploadRemoveQuietly(it->path());
            }
        } catch (const std::exception& error) {
            // Records are replaced whole, so this is damage from outside:
            // keep the file for inspection, queue nothing from it. The copy
            // it names stays too: it may be the only one of the user's edit.
            ZYR_ERROR(kUploadQueueChannel, "Unreadable upload record {0}: {1}; kept with its copy {2}",
                      it->path().string(), error.what(), (copies / it->path().filename()).string());
            inspected.push_back(it->path().filename().string());
        }
    }
    for (auto& entry : byNode) {
        withoutNode.push_back(std::move(entry.second));
    }
    std::sort(withoutNode.begin(), withoutNode.end(),
              [](const UploadQueueItem::Fields& left, const UploadQueueItem::Fields& right) {
                  return left.sequence < right.sequence;
              });

    std::vector<std::string> recordIds;
    for (const UploadQueueItem::Fields& fields : withoutNode) {
        recordIds.push_back(fields.recordId);
        if (!fs::exists(fields.enqueuedDataPath)) {
            ZYR_ERROR(kUploadQueueChannel, "The copy of upload {0} ({1}) is missing", fields.recordId, fields.name);
        }
    }
    for (fs::directory_iterator it(copies), end; it != end; ++it) {
        const std::string name = it->path().filename().string();
        if (std::find(recordIds.begin(), recordIds.end(), name) == recordIds.end()
            && std::find(inspected.begin(), inspected.end(), name) == inspected.end()) {
            uploadRemoveQuietly(it->path());
        }
    }
    // Upload bodies hold document bytes: none may outlive its request.
    const fs::path bodies = DataPaths::getPostDataPath() / "updateRequests";
    if (fs::is_directory(bodies)) {
        for (fs::directory_iterator it(bodies), end; it != end; ++it) {
            uploadRemoveQuietly(it->path());
        }
    }
    loaded_ = std::move(withoutNode);
}

std::vector<boost::shared_ptr<UploadQueueItem>>& UploadQueueImpl::ownedItems() const
{
    if (!itemsOwned_) {
        const boost::weak_ptr<UploadQueue> self
            = boost::static_pointer_cast<UploadQueue>(boost::const_pointer_cast<UploadQueueImpl>(shared_from_this()));
        for (UploadQueueItem::Fields& fields : loaded_) {
            items_.push_back(boost::make_shared<UploadQueueItem>(std::move(fields), self));
        }
        loaded_.clear();
        itemsOwned_ = true;
    }
    return items_;
}

void UploadQueueImpl::writeRecord(const UploadQueueItem& item) const
{
    const std::string text = uploadRecordText(item.getFields());
    LocalStorage().openWrite(Zyr::Crypto::KeyType::NodeState, folder_ / "Items" / item.getRecordId(),
                             [&text](const OutputStreamPtr& stream) { stream->get() << text; });
}

void UploadQueueImpl::removeFiles(const UploadQueueItem& item) const
{
    const std::string recordId = item.getRecordId();
    if (recordId.empty()) {
        return;
    }
    // Record first: a copy without a record is swept at start-up, a record
    // without a copy would fail visibly.
    uploadRemoveQuietly(folder_ / "Items" / recordId);
    uploadRemoveQuietly(folder_ / "QueueData" / recordId);
}

void UploadQueueImpl::enqueue(const boost::shared_ptr<Node>& node, const std::string& ancestorHash)
{
    if (!node) {
        ZYR_ERROR(kUploadQueueChannel, "Ignoring upload of null node");
        return;
    }
    UploadQueueItem::Fields fields;
    const NodeIDPtr source = node->getSourceIDPtr();
    if (source && (source->isChannelNode() || source->isFormInstance() || source->isBrowseChannelNode())) {
        fields.serverSideNodeID = source;
        fields.ancestorHash = ancestorHash;
    }
    fields.clientSideNodeID = node->getIDPtr();
    fields.parentNodeID = node->getUploadDestination();
    fields.name = node->getUploadFilename();
    fields.contentType = node->getContentType();
    fields.conflictBehaviour = UploadQueueItem::Ask;
    fields.recordId = UUID::makeRandom().toString();

    const boost::shared_ptr<NodeData> data = node->getNodeDataPtr();
    if (!data) {
        ZYR_ERROR(kUploadQueueChannel, "Not uploading {0}: it has no data", node->getTitle());
        return;
    }

    boost::shared_ptr<UploadQueueItem> item;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<boost::shared_ptr<UploadQueueItem>>& items = ownedItems();
        fields.sequence = nextSequence_++;
        fields.enqueuedDataPath = folder_ / "QueueData" / fields.recordId;

        // The copy, whole under its final name, before the record names it.
        const LocalStorage storage;
        const InputStreamPtr input = data->makeReadStream();
        Zyr::filesystem::create_private_directories(folder_ / "Items");
        storage.openWrite(fields.enqueuedDataPath.string() + kUploadPartialSuffix, Zyr::Crypto::KeyType::BinaryData,
                          fields.enqueuedDataPath, LocalStorage::Truncate,
                          [&](const OutputStreamPtr& output) { storage.copyData(input, output); });

        item = boost::make_shared<UploadQueueItem>(
            fields, boost::static_pointer_cast<UploadQueue>(boost::static_pointer_cast<UploadQueueImpl>(
                        boost::const_pointer_cast<UploadQueueImpl>(shared_from_this()))));
        try {
            writeRecord(*item);
        } catch (...) {
            uploadRemoveQuietly(fields.enqueuedDataPath);
            throw;
        }

        // One item per node: the older one goes once the newer is safe.
        const auto older = std::find_if(items.begin(), items.end(), [&](const boost::shared_ptr<UploadQueueItem>& queued) {
            return uploadSameId(queued->getClientSideNodeID(), fields.clientSideNodeID);
        });
        if (older != items.end()) {
            removeFiles(**older);
            items.erase(older);
        }
        items.push_back(item);
    }

    const boost::shared_ptr<DataStore> store = getDataStore();
    if (store) {
        if (const boost::shared_ptr<PendingUploadLister> lister = store->getPendingUploadLister()) {
            lister->addItem(*item);
        }
    }
    if (fields.parentNodeID) {
        fields.parentNodeID->sendInvalidatedChildren();
    }
    getApp()->raiseEvent(boost::make_shared<AppEvents::SyncRequested>(), DispatchType::WorkerThread);
}

std::vector<boost::shared_ptr<UploadQueueItem>> UploadQueueImpl::getUploadItems() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ownedItems();
}

boost::shared_ptr<UploadQueueItem> UploadQueueImpl::findItemByServerSideNodeID(const boost::shared_ptr<Node>& node) const
{
    if (!node) {
        return {};
    }
    const NodeIDPtr id = node->getIDPtr();
    std::lock_guard<std::mutex> lock(mutex_);
    for (const boost::shared_ptr<UploadQueueItem>& item : ownedItems()) {
        if (uploadSameId(item->getServerSideNodeID(), id)) {
            return item;
        }
    }
    return {};
}

void UploadQueueImpl::discardItem(const boost::shared_ptr<UploadQueueItem>& item)
{
    if (!item) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<boost::shared_ptr<UploadQueueItem>>& items = ownedItems();
    const std::string recordId = item->getRecordId();
    // Only the queued item's own files: a replaced item's record id names
    // files that are already gone or belong to nobody.
    const auto queued = std::find_if(items.begin(), items.end(), [&](const boost::shared_ptr<UploadQueueItem>& entry) {
        return entry->getRecordId() == recordId;
    });
    if (queued == items.end()) {
        return;
    }
    removeFiles(**queued);
    items.erase(queued);
}

void UploadQueueImpl::itemFailed(const boost::shared_ptr<UploadQueueItem>& item)
{
    if (item) {
        item->setSetAside(true);
    }
}

void UploadQueueImpl::saveItem(const UploadQueueItem& item)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::vector<boost::shared_ptr<UploadQueueItem>>& items = ownedItems();
    const std::string recordId = item.getRecordId();
    // A discarded or replaced item has no record to rewrite.
    const bool queued = std::any_of(items.begin(), items.end(), [&](const boost::shared_ptr<UploadQueueItem>& entry) {
        return entry->getRecordId() == recordId;
    });
    if (queued) {
        writeRecord(item);
    }
}
