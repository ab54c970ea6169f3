#pragma once
// FilePath: a path text, stored exactly as given, bound to the file-system
// service that serves it. Immutable: operations that change the path give a
// new FilePath on the same service. Equal when the texts are equal (the
// service is not compared). Always held in a FilePathPtr (operations may
// return the object itself). Any thread; file operations are as safe as the
// bound service.

#include "Halvik/Platform/Filesystem/Filesystem.h"

#include <iosfwd>

namespace Halvik {

class FilePath : public std::enable_shared_from_this<FilePath> {
public:
    FilePath(std::string path, FilesystemPtr filesystem);
    virtual ~FilePath() = default;

    const std::string& path() const { return path_; }
    const FilesystemPtr& filesystem() const { return filesystem_; }

    virtual std::string toString() const { return path_; }
    // Backslashes read as "/"; one leading and one trailing "/" ignored;
    // empty pieces kept.
    virtual std::vector<std::string> segments() const;
    virtual std::string filename() const;
    // Everything before the last "."; "." and ".." unchanged.
    virtual std::string filenameWithoutExtension() const;
    // The parent; this same object when the path is empty or ends with "/".
    virtual FilePathPtr stripLastSegment() const;
    // Exactly one "/" between path and name unless the name starts with two.
    virtual FilePathPtr append(const std::string& name) const;
    virtual FilePathPtr appendSuffix(const std::string& suffix) const;
    virtual bool exists() const;
    virtual FilePathPtr mkdirs() const;
    virtual FilePathPtr mkdirsNoThrow() const;
    virtual void delete_() const;
    virtual void deleteNoThrow() const;
    virtual void writeBytes(const Bytes& bytes, WriteMode mode) const;
    virtual void writeBytes(const Bytes& bytes) const;
    virtual BytesPtr readBytes() const;
    virtual void writeString(const std::string& text, WriteMode mode) const;
    virtual void writeString(const std::string& text) const;
    virtual std::string readString() const;
    virtual bool isDirectory() const;
    virtual std::vector<FilePathPtr> list() const;
    virtual std::vector<DirectoryEntry> listWithProperties() const;
    virtual void moveTo(const FilePath& target) const;
    virtual void copyTo(const FilePath& target) const;
    virtual std::optional<std::int64_t> size() const;
    virtual std::optional<Date> modificationDate() const;
    virtual std::optional<Date> creationDate() const;

    friend bool operator==(const FilePath& a, const FilePath& b) { return a.path_ == b.path_; }

private:
    std::string path_;
    FilesystemPtr filesystem_;
};

// The join operator: the same as append.
FilePathPtr operator/(const FilePathPtr& base, const std::string& name);
std::ostream& operator<<(std::ostream& out, const FilePath& path);

} // namespace Halvik
