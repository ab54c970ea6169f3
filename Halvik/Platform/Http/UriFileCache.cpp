/*
 * Keeps content by URI as a pair of files, data and metadata, and mirrors the data files in a list
 * ordered oldest first. put writes a temporary file and hands it to putFile, which clears the
 * earlier pair, brings the data into place, records it in the list and writes the metadata last.
 * get and contains look at the disk and want both files, while count and trimToSize go by the
 * list, so code that adds or deletes data files must update the list under the same lock.
 */
#include "Halvik/Platform/Http/UriFileCache.h"

#include "Halvik/Async/LockFactory.h"
#include "Halvik/Platform/Filesystem/DirectoryEntry.h"
#include "Halvik/Platform/Filesystem/Filesystem.h"
#include "Halvik/Platform/Platform.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/Security/Encryption.h"
#include "Halvik/Util/BaseError.h"
#include "Halvik/Util/Log.h"

#include <algorithm>

namespace Halvik {

namespace {

// Called from the member initializers, so a missing service throws before the root folder is
// created or read.
template <class T>
T required(T service, const char* what)
{
    if (!service) {
        throw BaseError(std::string("A URI file cache needs ") + what + " in the platform services");
    }
    return service;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix. For "ab.temp" and ".temp" the comparison starts at 7 - 5 = 2.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

CacheMetadata::CacheMetadata(const JsonObject& object)
{
    auto found = object.find("etag");
    if (found != object.end() && found->second.is_string()) {
        etag = found->second.get<std::string>();
    }
}

// A result from get carries only a path, so the file is read here, outside the cache's lock; an
// entry trimmed in the meantime gives null.
BytesPtr CacheResult::getBytes() const
{
    if (bytes_) {
        return bytes_;
    }
    if (!path_) {
        return nullptr;
    }
    try {
        return path_->readBytes();
    } catch (...) {
        return nullptr;
    }
}

const std::shared_ptr<WorkQueue>& UriFileCache::defaultQueue()
{
    static const std::shared_ptr<WorkQueue> queue = Platform::Factory().makeWorkQueue("defaultCacheQueue", 1);
    return queue;
}

UriFileCache::UriFileCache(FilePathPtr rootFolder, const PlatformServices& platformServices)
    : jsonService_(required(platformServices.jsonService(), "a JSON service"))
    , filesystem_(required(platformServices.filesystem(), "a file-system service"))
    , encryption_(required(platformServices.encryption(), "an encryption service"))
    , rootFolder_(std::move(rootFolder))
    , queue_(defaultQueue())
    , lock_(LockFactory::makeRecursiveLock())
{
    rootFolder_->mkdirsNoThrow();
    lock_->withLock([&] {
        for (auto& item : listDataFiles()) {
            diskEntries_.push_back(DiskCacheEntry{item.name, item.path, item.size, item.modificationDate});
        }
        // trimToSize removes from the front and putFile appends at the back, so the list has to
        // start with the oldest file. Files with equal dates keep their listing order.
        std::stable_sort(diskEntries_.begin(), diskEntries_.end(), [](const DiskCacheEntry& a, const DiskCacheEntry& b) {
            return a.modificationDate.timeIntervalSince1970() < b.modificationDate.timeIntervalSince1970();
        });
    });
}

std::shared_ptr<WorkQueue> UriFileCache::queue() const
{
    // Returns a copy of the pointer taken under the lock, since setQueue may replace the member
    // from another thread.
    return lock_->withLock([&] { return queue_; });
}

void UriFileCache::setQueue(std::shared_ptr<WorkQueue> queue)
{
    lock_->withLock([&] { queue_ = std::move(queue); });
}

FilePathPtr UriFileCache::getDataPath(const std::string& uri) const
{
    // Hex keeps separators and other special characters out of the file name and gives different
    // URIs different names: "a/b" becomes 612f62. Each byte takes two characters, so the name is
    // twice as long as the URI.
    return rootFolder_->append(Platform::Factory().bytesFactory()->fromUTF8String(uri)->toHex());
}

std::vector<DirectoryEntry> UriFileCache::listDataFiles() const
{
    std::vector<DirectoryEntry> items;
    try {
        items = filesystem_->listDirectoryWithProperties(rootFolder_->path());
    } catch (...) {
        return {};
    }
    // Of 612f62, 612f62.metadata and a leftover 612f62.temp, only the first stays in the list.
    std::erase_if(items, [&](const DirectoryEntry& item) {
        return item.isDirectory || endsWith(item.name, metadataSuffix_) || endsWith(item.name, tempSuffix_);
    });
    return items;
}

// Swallowing the error lets callers delete files that may not exist and carry on with their
// remaining steps.
void UriFileCache::deleteNoThrow(const FilePath& path) const
{
    try {
        filesystem_->delete_(path.path());
    } catch (...) {
    }
}

// The caller must hold the lock. Paths are compared by value, because getDataPath builds a new
// object on each call and the pointers would differ.
void UriFileCache::removeEntryLocked(const FilePath& dataPath)
{
    auto found = std::find_if(diskEntries_.begin(), diskEntries_.end(),
                              [&](const DiskCacheEntry& entry) { return entry.path && *entry.path == dataPath; });
    if (found != diskEntries_.end()) {
        diskEntries_.erase(found);
    }
}

std::int64_t UriFileCache::count() const
{
    return lock_->withLock([&] { return static_cast<std::int64_t>(diskEntries_.size()); });
}

std::optional<CacheResult> UriFileCache::get(const std::string& uri) const
{
    return lock_->withLock([&]() -> std::optional<CacheResult> {
        auto dataPath = getDataPath(uri);
        auto metadataPath = dataPath->appendSuffix(metadataSuffix_);
        if (!dataPath->exists() || !metadataPath->exists()) {
            return std::nullopt;
        }
        // Metadata that does not parse makes the entry a miss; the files are left as they are.
        auto object = jsonService_->parseObjectFromFile(*metadataPath);
        if (!object) {
            return std::nullopt;
        }
        return CacheResult(nullptr, dataPath, CacheMetadata(*object));
    });
}

void UriFileCache::put(const std::string& uri, const Bytes& bytes, std::optional<std::string> etag)
{
    auto dataPath = getDataPath(uri);
    auto tempPath = dataPath->appendSuffix(tempSuffix_);
    lock_->withLock([&] {
        try {
            const std::string tag = etag ? *etag : encryption_->sha1(bytes)->toHex();
            // The bytes go to the temporary name first, so a write that fails halfway leaves the
            // earlier entry for this URI untouched.
            filesystem_->writeToFile(tempPath->path(), bytes, WriteMode::createOrTruncate);
            // putFile takes the lock again, which works only because it is re-entrant. Passing
            // false moves the temporary file instead of copying it.
            putFile(uri, *tempPath, tag, false);
            deleteNoThrow(*tempPath);
        } catch (...) {
            deleteNoThrow(*tempPath);
            Log::error("Unexpected error putting value in cache", std::current_exception());
            throw;
        }
    });
}

void UriFileCache::putFile(const std::string& uri, const FilePath& file, const std::string& etag, bool copyFile)
{
    auto dataPath = getDataPath(uri);
    auto metadataPath = dataPath->appendSuffix(metadataSuffix_);
    lock_->withLock([&] {
        // The old metadata goes before the new data arrives, so new content is never paired with
        // the previous ETag. Dropping the list entry as well keeps its size from being counted
        // twice.
        if (dataPath->exists()) {
            lock_->withLock([&] {
                deleteNoThrow(*dataPath);
                deleteNoThrow(*metadataPath);
                removeEntryLocked(*dataPath);
            });
        }
        try {
            if (copyFile) {
                filesystem_->copy(file.path(), dataPath->path());
            } else {
                filesystem_->move(file.path(), dataPath->path());
            }
            if (auto size = dataPath->size()) {
                // Dated now and appended, which keeps the list oldest first without sorting again.
                diskEntries_.push_back(DiskCacheEntry{dataPath->filename(), dataPath, *size, Date::now()});
            }
            CacheMetadata metadata;
            metadata.etag = etag;
            jsonService_->stringifyToFile(metadata.toJson(), *metadataPath);
        } catch (...) {
            auto error = std::current_exception();
            Log::warning("Unexpected error moving file into cache: " + errorDescription(error), error);
            throw;
        }
    });
}

bool UriFileCache::contains(const std::string& uri) const
{
    return lock_->withLock([&] {
        auto dataPath = getDataPath(uri);
        return dataPath->exists() && dataPath->appendSuffix(metadataSuffix_)->exists();
    });
}

void UriFileCache::remove(const std::string& uri)
{
    auto dataPath = getDataPath(uri);
    lock_->withLock([&] {
        deleteNoThrow(*dataPath);
        deleteNoThrow(*dataPath->appendSuffix(metadataSuffix_));
        removeEntryLocked(*dataPath);
    });
}

void UriFileCache::removeAll()
{
    lock_->withLock([&] {
        deleteNoThrow(*rootFolder_);
        // The folder itself was deleted above, so it is made again for later puts to write into.
        rootFolder_->mkdirsNoThrow();
        diskEntries_.clear();
    });
}

std::int64_t UriFileCache::sizeOfDataBytes() const
{
    // The lock covers only the listing; the sum runs on a local copy. Metadata and temporary files
    // are filtered out and do not count.
    auto items = lock_->withLock([&] { return listDataFiles(); });
    std::int64_t total = 0;
    for (const auto& item : items) {
        total += item.size;
    }
    return total;
}

void UriFileCache::trimToSize(std::int64_t maximumSizeOfDataInBytes)
{
    lock_->withLock([&] {
        std::int64_t currentSize = 0;
        for (const auto& entry : diskEntries_) {
            currentSize += entry.size;
        }
        // With entries of 40, 30 and 50 bytes, oldest first, and a budget of 60, the total is 120
        // and 60 bytes must go. Removing 40 is not enough, removing 30 more makes 70, and the loop
        // stops with the 50-byte entry left.
        const std::int64_t bytesNeededToRemove = currentSize - maximumSizeOfDataInBytes;
        Log::debug("trimToSize maximumSizeOfDataInBytes:" + std::to_string(maximumSizeOfDataInBytes) + " currentSize:"
                   + std::to_string(currentSize) + " bytesNeededToRemove:" + std::to_string(bytesNeededToRemove));
        if (bytesNeededToRemove <= 0 || diskEntries_.empty()) {
            return;
        }
        std::int64_t removed = 0;
        while (removed < bytesNeededToRemove && !diskEntries_.empty()) {
            // Copied out because the erase on the next line destroys the element, while its path
            // and size are still needed.
            DiskCacheEntry entry = diskEntries_.front();
            diskEntries_.erase(diskEntries_.begin());
            Log::debug("Removing " + entry.path->toString());
            lock_->withLock([&] {
                deleteNoThrow(*entry.path);
                deleteNoThrow(*entry.path->appendSuffix(metadataSuffix_));
            });
            removed += entry.size;
        }
    });
}

} // namespace Halvik
