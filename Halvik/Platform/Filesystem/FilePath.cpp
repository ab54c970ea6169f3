#include "Halvik/Platform/Filesystem/FilePath.h"

#include <algorithm>
#include <ostream>

namespace Halvik {

namespace {
std::string withForwardSlashes(std::string s)
{
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}
} // namespace

FilePath::FilePath(std::string path, FilesystemPtr filesystem) : path_(std::move(path)), filesystem_(std::move(filesystem)) {}

std::vector<std::string> FilePath::segments() const
{
    std::string s = withForwardSlashes(path_);
    if (!s.empty() && s.front() == '/') {
        s.erase(0, 1);
    }
    if (!s.empty() && s.back() == '/') {
        s.pop_back();
    }
    std::vector<std::string> result;
    std::size_t start = 0;
    for (;;) {
        const auto slash = s.find('/', start);
        if (slash == std::string::npos) {
            result.push_back(s.substr(start));
            return result;
        }
        result.push_back(s.substr(start, slash - start));
        start = slash + 1;
    }
}

std::string FilePath::filename() const
{
    auto parts = segments();
    return parts.empty() ? std::string() : parts.back();
}

std::string FilePath::filenameWithoutExtension() const
{
    const auto name = filename();
    if (name == "." || name == "..") {
        return name;
    }
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

FilePathPtr FilePath::stripLastSegment() const
{
    const std::string s = withForwardSlashes(path_);
    if (s.empty() || s.back() == '/') {
        return std::const_pointer_cast<FilePath>(shared_from_this());
    }
    const auto slash = s.rfind('/');
    if (slash == std::string::npos) {
        return std::make_shared<FilePath>(std::string(), filesystem_);
    }
    return std::make_shared<FilePath>(s.substr(0, slash), filesystem_);
}

FilePathPtr FilePath::append(const std::string& name) const
{
    std::string joined = path_;
    if (joined.empty() || joined.back() != '/') {
        joined += '/';
    }
    joined.append(name, !name.empty() && name.front() == '/' ? 1 : 0);
    return std::make_shared<FilePath>(std::move(joined), filesystem_);
}

FilePathPtr FilePath::appendSuffix(const std::string& suffix) const
{
    return std::make_shared<FilePath>(path_ + suffix, filesystem_);
}

bool FilePath::exists() const
{
    return filesystem_->exists(path_);
}

FilePathPtr FilePath::mkdirs() const
{
    filesystem_->mkdirs(path_);
    return std::const_pointer_cast<FilePath>(shared_from_this());
}

FilePathPtr FilePath::mkdirsNoThrow() const
{
    try {
        filesystem_->mkdirs(path_);
    } catch (...) {
    }
    return std::const_pointer_cast<FilePath>(shared_from_this());
}

void FilePath::delete_() const
{
    filesystem_->delete_(path_);
}

void FilePath::deleteNoThrow() const
{
    try {
        filesystem_->delete_(path_);
    } catch (...) {
    }
}

void FilePath::writeBytes(const Bytes& bytes, WriteMode mode) const
{
    filesystem_->writeToFile(path_, bytes, mode);
}

void FilePath::writeBytes(const Bytes& bytes) const
{
    writeBytes(bytes, WriteMode::createOrTruncate);
}

BytesPtr FilePath::readBytes() const
{
    return filesystem_->readFromFile(path_);
}

void FilePath::writeString(const std::string& text, WriteMode mode) const
{
    filesystem_->writeStringToFile(path_, text, mode);
}

void FilePath::writeString(const std::string& text) const
{
    writeString(text, WriteMode::createOrTruncate);
}

std::string FilePath::readString() const
{
    return filesystem_->readStringFromFile(path_);
}

bool FilePath::isDirectory() const
{
    return filesystem_->isDirectory(path_);
}

std::vector<FilePathPtr> FilePath::list() const
{
    std::vector<FilePathPtr> result;
    for (const auto& name : filesystem_->listDirectory(path_)) {
        result.push_back(append(name));
    }
    return result;
}

std::vector<DirectoryEntry> FilePath::listWithProperties() const
{
    return filesystem_->listDirectoryWithProperties(path_);
}

void FilePath::moveTo(const FilePath& target) const
{
    filesystem_->move(path_, target.path_);
}

void FilePath::copyTo(const FilePath& target) const
{
    filesystem_->copy(path_, target.path_);
}

std::optional<std::int64_t> FilePath::size() const
{
    return filesystem_->getFileSize(path_);
}

std::optional<Date> FilePath::modificationDate() const
{
    return filesystem_->getFileModificationDate(path_);
}

std::optional<Date> FilePath::creationDate() const
{
    return filesystem_->getFileCreationDate(path_);
}

FilePathPtr operator/(const FilePathPtr& base, const std::string& name)
{
    return base->append(name);
}

std::ostream& operator<<(std::ostream& out, const FilePath& path)
{
    return out << path.toString();
}

} // namespace Halvik
