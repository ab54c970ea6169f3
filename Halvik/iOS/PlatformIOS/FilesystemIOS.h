#pragma once
// FilesystemIOS: the file-system service over POSIX calls.
// - createOrTruncate writes go to a temporary file made exclusively (mode
//   0600) in the target's folder, are flushed to disk and renamed over the
//   target: readers see the old or the new content, never a mixture. This
//   does not protect against a disk that lies about its flushes.
// - createOrAppend creates a missing file (0600) and fails with IOError
//   when the file cannot be opened or written.
// - Folders it creates get mode 0700; per-user folders follow UserFolders.
// - move renames, or copies and removes the source across file systems;
//   copy keeps symbolic links as links.
// Stateless; any thread.

#include "Halvik/Platform/Filesystem/Filesystem.h"

namespace Halvik {

class FilesystemIOS : public Filesystem {
public:
    BytesPtr readFromFile(const std::string& path) override;
    void writeToFile(const std::string& path, const Bytes& bytes, WriteMode mode) override;
    bool exists(const std::string& path) override;
    FilePathPtr getDocumentsDirectory() override;
    void mkdirs(const std::string& path) override;
    void delete_(const std::string& path) override;
    bool isDirectory(const std::string& path) override;
    std::vector<std::string> listDirectory(const std::string& path) override;
    std::vector<DirectoryEntry> listDirectoryWithProperties(const std::string& path) override;
    bool resourceExists(const std::string& name) override;
    BytesPtr readResource(const std::string& name) override;
    FilePathPtr getTempDir() override;
    void copy(const std::string& source, const std::string& destination) override;
    void move(const std::string& source, const std::string& destination) override;
    std::optional<std::int64_t> getFileSize(const std::string& path) override;
    std::optional<Date> getFileModificationDate(const std::string& path) override;
    std::optional<Date> getFileCreationDate(const std::string& path) override;

private:
    void replaceAtomically(const std::string& path, const ByteArray& data);
    void appendToFile(const std::string& path, const ByteArray& data);
    std::optional<std::string> resourcePath(const std::string& name);
};

} // namespace Halvik
