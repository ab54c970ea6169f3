#pragma once
// UriFileCache: downloaded content on disk, one file per URI in one root
// folder, each with a side file that keeps its ETag. A URI's data file is
// named by the URI's UTF-8 bytes in lower-case hex; the side file is that
// name with ".metadata"; put writes through that name with ".temp" first.
// Neither suffix, nor a folder, is ever an entry. There is no index: the
// entry list (oldest first) is rebuilt from the folder at construction and
// afterwards changes only through this object, so files others add or
// delete later go unnoticed.
//
// Every operation may be called from any thread; all of them run under one
// re-entrant lock of the cache. put and putFile throw the file-system or
// JSON error after logging it; get, remove, removeAll, trimToSize and
// construction treat file-system failures as absence.

#include "Halvik/Async/Lock.h"
#include "Halvik/Async/WorkQueue.h"
#include "Halvik/Platform/Filesystem/FilePath.h"
#include "Halvik/Platform/Json/JsonConvertible.h"
#include "Halvik/Platform/Json/JsonService.h"
#include "Halvik/Util/Bytes.h"
#include "Halvik/Util/Date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Halvik {

class Encryption;
class PlatformServices;

// What the callers that combine the cache with the HTTP client choose
// between; the cache itself takes no policy.
enum class CachePolicy { alwaysCheckServerFirst, neverCheckServerIfCachedValuePresent, returnCachedThenCheckServer };

class CacheMetadata : public JsonConvertible {
public:
    CacheMetadata() = default;
    // The "etag" member when it is text, else the empty text.
    explicit CacheMetadata(const JsonObject& object);
    JsonObject toJson() const override { return JsonObject{{"etag", etag}}; }

    std::string etag;
};

class CacheResult {
public:
    CacheResult(BytesPtr bytes, FilePathPtr path, CacheMetadata metadata)
        : bytes_(std::move(bytes)), path_(std::move(path)), metadata_(std::move(metadata))
    {
    }
    const FilePathPtr& path() const { return path_; }
    const CacheMetadata& metadata() const { return metadata_; }
    // The held bytes, else the data file read now (each call reads again);
    // null without a path or when the read fails.
    BytesPtr getBytes() const;

private:
    BytesPtr bytes_;
    FilePathPtr path_;
    CacheMetadata metadata_;
};

struct DiskCacheEntry {
    std::string name;
    FilePathPtr path;
    std::int64_t size = 0;
    Date modificationDate;
};

class UriFileCache {
public:
    // Throws a BaseError when the services lack the JSON, file-system or
    // encryption service.
    UriFileCache(FilePathPtr rootFolder, const PlatformServices& platformServices);
    UriFileCache(const UriFileCache&) = delete;
    UriFileCache& operator=(const UriFileCache&) = delete;

    // The serial "defaultCacheQueue" shared by every cache, for callers
    // that want cache work off their own thread; the cache never posts to it.
    static const std::shared_ptr<WorkQueue>& defaultQueue();

    const FilePathPtr& rootFolder() const { return rootFolder_; }
    std::shared_ptr<WorkQueue> queue() const;
    void setQueue(std::shared_ptr<WorkQueue> queue);
    const std::string& metadataSuffix() const { return metadataSuffix_; }
    const std::string& tempSuffix() const { return tempSuffix_; }

    std::int64_t count() const;
    // Both files there and the metadata readable; changes nothing.
    std::optional<CacheResult> get(const std::string& uri) const;
    // Without an ETag the lower-case hex SHA-1 of the bytes is stored.
    void put(const std::string& uri, const Bytes& bytes, std::optional<std::string> etag = std::nullopt);
    void putFile(const std::string& uri, const FilePath& file, const std::string& etag, bool copyFile = true);
    bool contains(const std::string& uri) const;
    void remove(const std::string& uri);
    // Deletes the root folder with everything in it, also foreign files.
    void removeAll();
    // From the folder on disk, not from the entry list.
    std::int64_t sizeOfDataBytes() const;
    // Drops the oldest entries, by their recorded sizes, until within the budget.
    void trimToSize(std::int64_t maximumSizeOfDataInBytes);

private:
    FilePathPtr getDataPath(const std::string& uri) const;
    std::vector<DirectoryEntry> listDataFiles() const;
    void removeEntryLocked(const FilePath& dataPath);
    void deleteNoThrow(const FilePath& path) const;

    const JsonServicePtr jsonService_;
    const FilesystemPtr filesystem_;
    const std::shared_ptr<Encryption> encryption_;
    const FilePathPtr rootFolder_;
    std::shared_ptr<WorkQueue> queue_;
    const std::string metadataSuffix_ = ".metadata";
    const std::string tempSuffix_ = ".temp";
    std::vector<DiskCacheEntry> diskEntries_;
    const std::shared_ptr<Lock> lock_;
};

} // namespace Halvik
