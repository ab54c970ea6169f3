#pragma once
// Halvik::Filesystem: the utility library's one door to the disk. Paths are
// texts; throwing operations raise IOError (listDirectoryWithProperties
// passes the platform's error on unchanged). Implementations keep no mutable
// state and may be called from any thread; nothing orders two writes of the
// same file from different threads. Always held in a shared_ptr: the paths
// it hands out are bound to it.

#include "Halvik/Platform/Filesystem/DirectoryEntry.h"
#include "Halvik/Platform/Filesystem/WriteMode.h"
#include "Halvik/Util/Bytes.h"
#include "Halvik/Util/Date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Halvik {

class FilePath;
using FilePathPtr = std::shared_ptr<FilePath>;

class Filesystem : public std::enable_shared_from_this<Filesystem> {
public:
    virtual ~Filesystem() = default;

    virtual BytesPtr readFromFile(const std::string& path) = 0;
    // createOrTruncate replaces the file atomically; createOrAppend adds to
    // its end. Neither creates a missing parent folder.
    virtual void writeToFile(const std::string& path, const Bytes& bytes, WriteMode mode) = 0;
    // Anything at the path, following symbolic links.
    virtual bool exists(const std::string& path) = 0;
    virtual FilePathPtr getDocumentsDirectory() = 0;
    // Succeeds when the folder is already there.
    virtual void mkdirs(const std::string& path) = 0;
    // Removes a file, or a folder with everything in it; a missing path fails.
    virtual void delete_(const std::string& path) = 0;
    virtual bool isDirectory(const std::string& path) = 0;
    // Entry names, hidden ones included, without "." and "..", unsorted.
    virtual std::vector<std::string> listDirectory(const std::string& path) = 0;
    // Entries whose properties cannot be read are left out.
    virtual std::vector<DirectoryEntry> listDirectoryWithProperties(const std::string& path) = 0;
    virtual bool resourceExists(const std::string& name) = 0;
    virtual BytesPtr readResource(const std::string& name) = 0;
    virtual FilePathPtr getTempDir() = 0;
    // The destination must not exist; symbolic links are copied as links.
    virtual void copy(const std::string& source, const std::string& destination) = 0;
    // The destination must not exist.
    virtual void move(const std::string& source, const std::string& destination) = 0;
    // Absent when the attributes cannot be read; never throw.
    virtual std::optional<std::int64_t> getFileSize(const std::string& path) = 0;
    virtual std::optional<Date> getFileModificationDate(const std::string& path) = 0;
    virtual std::optional<Date> getFileCreationDate(const std::string& path) = 0;

    // The file as UTF-8 text; empty when the content is not UTF-8.
    std::string readStringFromFile(const std::string& path);
    void writeStringToFile(const std::string& path, const std::string& text,
                           WriteMode mode = WriteMode::createOrTruncate);
    // The temporary folder joined with a new random identifier (36
    // characters, upper-case). Nothing is created.
    FilePathPtr getTempFilePath();
};

using FilesystemPtr = std::shared_ptr<Filesystem>;

} // namespace Halvik
