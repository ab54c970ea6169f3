// The download queue's records: one file per node in the queue folder, and
// the staged downloads beside them in "Incoming".

#include "Keldar/Data/DownloadQueueImpl.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Interface/ItemProgressStage.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"

#include <boost/filesystem/operations.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace fs = boost::filesystem;

namespace {

const char* const kDownloadRecordsChannel = "DownloadQueue";
const char* const kDownloadQueueFolder = "DownloadQueue";
const char* const kDownloadIncomingFolder = "Incoming";
const char* const kDownloadStateQueued = "queued";
const char* const kDownloadStateVerified = "verified";
// Named so that no node's record name can be the same.
const std::string kDownloadBatchPrefix = "Batch-";

} // namespace

bool DownloadQueueImpl::removeQuietly(const fs::path& path)
{
    boost::system::error_code error;
    Zyr::filesystem::remove(path, error);
    if (error && error != boost::system::errc::no_such_file_or_directory) {
        ZYR_ERROR(kDownloadRecordsChannel, "Could not delete {0}: {1}", path.string(), error.message());
        return false;
    }
    return true;
}

fs::path DownloadQueueImpl::folderFor(const fs::path& storeBase)
{
    return storeBase / kDownloadQueueFolder;
}

DownloadQueueImpl::Key DownloadQueueImpl::keyOf(const NodeID& id)
{
    return {&id.getType(), id.getValue()};
}

DownloadQueueImpl::Key DownloadQueueImpl::keyOf(const DownloadQueueItem& item)
{
    return {item.getNodeType(), item.getNodeValue()};
}

fs::path DownloadQueueImpl::recordPath(const NodeID& id) const
{
    return folder_ / id.fileName();
}

fs::path DownloadQueueImpl::stagingPath(const NodeID& id) const
{
    return folder_ / kDownloadIncomingFolder / id.fileName();
}

namespace {

nlohmann::json downloadRecordJson(const DownloadQueueItem& item, const std::string& verifiedHash)
{
    return {
        {"id", item.getNodeValue()},
        {"type", item.getNodeType()->getModelType()},
        {"priority", static_cast<int>(item.getPriority())},
        {"sequence", item.getSequence()},
        {"force", item.isForced()},
        {"fileName", item.getFilename()},
        {"state", verifiedHash.empty() ? kDownloadStateQueued : kDownloadStateVerified},
        {"hash", verifiedHash},
    };
}

// Writes the text as the record at the path (safe replace). The folder is
// made when the queue loads, not for every record (each folder of the path
// would be asked again); one removed since is made again.
void writeDownloadRecordText(const fs::path& folder, const fs::path& path, const std::string& text)
{
    const auto write = [&] {
        LocalStorage().openWrite(Zyr::Crypto::KeyType::NodeState, path,
                                 [&text](OutputStreamPtr stream) { stream->get() << text; });
    };
    try {
        write();
    } catch (const fs::filesystem_error&) {
        if (fs::is_directory(folder)) {
            throw;
        }
        Zyr::filesystem::create_private_directories(folder);
        write();
    }
}

} // namespace

void DownloadQueueImpl::writeRecord(Entry& entry) const
{
    writeDownloadRecordText(folder_, recordPath(*entry.item.getNodeID()),
                            downloadRecordJson(entry.item, entry.verifiedHash).dump());
    entry.ownRecord = true;
}

fs::path DownloadQueueImpl::batchRecordPath(std::uint64_t batch) const
{
    return folder_ / (kDownloadBatchPrefix + std::to_string(batch));
}

void DownloadQueueImpl::writeBatchRecord(std::uint64_t batch, const std::vector<const Entry*>& entries) const
{
    nlohmann::json items = nlohmann::json::array();
    for (const Entry* entry : entries) {
        items.push_back(downloadRecordJson(entry->item, std::string()));
    }
    const nlohmann::json record = {{"batch", batch}, {"items", std::move(items)}};
    writeDownloadRecordText(folder_, batchRecordPath(batch), record.dump());
}

void DownloadQueueImpl::moveIntoPlace(const fs::path& from, const fs::path& to)
{
    // As with the records: the data folder is made only when it is missing.
    Zyr::filesystem::rename_making_folder(from, to);
}

void DownloadQueueImpl::deleteRecord(const NodeID& id) const
{
    removeQuietly(recordPath(id));
}

std::vector<DownloadQueueImpl::Entry> DownloadQueueImpl::loadFolder()
{
    items_.clear();
    waiting_.clear();
    verified_.clear();
    forced_.clear();
    std::vector<Entry> verified;
    if (!folder_.empty()) {
        try {
            Zyr::filesystem::create_private_directories(folder_);
        } catch (const fs::filesystem_error& error) {
            ZYR_ERROR(kDownloadRecordsChannel, "Could not make {0}: {1}", folder_.string(), error.what());
        }
    }
    if (folder_.empty() || !fs::is_directory(folder_)) {
        progress_->reset(0, 0);
        return verified;
    }
    const LocalStorage storage;
    const auto entryOf = [](const nlohmann::json& record) {
        const NodeIDPtr id = NodeID::make(record.at("type").get<std::string>(), record.at("id").get<std::int64_t>());
        if (!id) {
            throw std::runtime_error("unknown node type");
        }
        return Entry{DownloadQueueItem(id, static_cast<RequestPriority>(record.at("priority").get<int>()),
                                       record.at("sequence").get<std::uint64_t>(), record.at("force").get<bool>(),
                                       record.at("fileName").get<std::string>()),
                     record.at("state").get<std::string>() == kDownloadStateVerified
                         ? record.at("hash").get<std::string>()
                         : std::string()};
    };
    // A node's own record overrides its entry in a batch, whichever is
    // listed first; the item stays counted in its batch.
    std::map<Key, Entry> own;
    std::map<Key, Entry> batched;
    batches_.clear();
    for (fs::directory_iterator it(folder_), end; it != end; ++it) {
        const fs::path path = it->path();
        if (!fs::is_regular_file(path)) {
            continue;
        }
        try {
            const InputStreamPtr stream = storage.openRead(path, Zyr::Crypto::KeyType::NodeState);
            const std::string text((std::istreambuf_iterator<char>(stream->get())), std::istreambuf_iterator<char>());
            const nlohmann::json record = nlohmann::json::parse(text);
            if (record.contains("batch")) {
                const std::uint64_t batch = record.at("batch").get<std::uint64_t>();
                if (path.filename().string() != kDownloadBatchPrefix + std::to_string(batch)) {
                    throw std::runtime_error("batch record under another name");
                }
                std::vector<std::pair<Key, Entry>> listed;
                for (const nlohmann::json& item : record.at("items")) {
                    Entry entry = entryOf(item);
                    entry.batch = batch;
                    entry.ownRecord = false;
                    entry.verifiedHash.clear();
                    listed.emplace_back(keyOf(entry.item), std::move(entry));
                }
                for (auto& [key, entry] : listed) {
                    // A node in two batches belongs to the later one.
                    const auto found = batched.find(key);
                    if (found == batched.end() || found->second.batch < batch) {
                        batched.insert_or_assign(key, std::move(entry));
                    }
                }
                batches_[batch];
            } else {
                Entry entry = entryOf(record);
                const Key key = keyOf(entry.item);
                own.insert_or_assign(key, std::move(entry));
            }
        } catch (const std::exception& error) {
            ZYR_ERROR(kDownloadRecordsChannel, "Deleting unreadable download record {0}: {1}", path.string(), error.what());
            removeQuietly(path);
        } catch (...) {
            ZYR_LOG_EXCEPTION(kDownloadRecordsChannel, "Deleting unreadable download record");
            removeQuietly(path);
        }
    }
    for (auto& [key, entry] : batched) {
        const auto mine = own.find(key);
        if (mine != own.end()) {
            mine->second.batch = entry.batch;
            continue;
        }
        items_.insert_or_assign(key, std::move(entry));
    }
    for (auto& [key, entry] : own) {
        items_.insert_or_assign(key, std::move(entry));
    }
    for (const auto& [key, entry] : items_) {
        nextSequence_ = std::max(nextSequence_, entry.item.getSequence() + 1);
        if (entry.item.isForced()) {
            forced_.insert(key);
        }
        if (!entry.verifiedHash.empty()) {
            verified.push_back(entry);
        }
        if (entry.batch != 0) {
            ++batches_[entry.batch];
        }
    }
    // A batch whose every item has a record of its own or another batch
    // lists nothing any more.
    for (auto it = batches_.begin(); it != batches_.end();) {
        if (it->second == 0) {
            removeQuietly(batchRecordPath(it->first));
            it = batches_.erase(it);
        } else {
            ++it;
        }
    }
    progress_->reset(0, static_cast<std::int64_t>(items_.size()));
    rebuildIndex();

    // A staged file without a verified record is a download that never
    // finished: it is fetched again. One still arriving stays.
    const fs::path incoming = folder_ / kDownloadIncomingFolder;
    if (fs::is_directory(incoming)) {
        for (fs::directory_iterator it(incoming), end; it != end; ++it) {
            const std::string name = it->path().filename().string();
            const auto named = [&name](const Entry& entry) { return entry.item.getNodeID()->fileName() == name; };
            const bool kept = std::any_of(verified.begin(), verified.end(), named)
                              || std::any_of(running_.begin(), running_.end(),
                                             [&named](const auto& running) { return named(running.second.entry); });
            if (!kept) {
                removeQuietly(it->path());
            }
        }
    }
    return verified;
}
