#include "Ostrum/Zip.h"

#include "Ostrum/FileSystem.h"

#include <boost/filesystem/operations.hpp>

#include <zip.h>

#include <cerrno>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace Zip {

namespace {

std::string openErrorText(int code)
{
    switch (code) {
    case ZIP_ER_SEEK:
        return "can not seek in file";
    case ZIP_ER_READ:
        return "could not read file";
    case ZIP_ER_NOENT:
        return "file does not exist";
    case ZIP_ER_OPEN:
        return "could not open file";
    case ZIP_ER_MEMORY:
        return "out of memory";
    case ZIP_ER_INVAL:
        return "invalid path";
    case ZIP_ER_NOZIP:
        return "unrecognised format";
    case ZIP_ER_INCONS:
        return "inconsistencies in archive";
    default:
        return "zip open failure";
    }
}

// Releases the archive on every path out; it is only read, so nothing is
// written back.
class ArchiveGuard {
public:
    explicit ArchiveGuard(zip_t* archive)
        : archive_(archive)
    {
    }
    ~ArchiveGuard() { zip_discard(archive_); }
    ArchiveGuard(const ArchiveGuard&) = delete;
    ArchiveGuard& operator=(const ArchiveGuard&) = delete;

    zip_t* get() const { return archive_; }

private:
    zip_t* archive_;
};

class EntryGuard {
public:
    explicit EntryGuard(zip_file_t* file)
        : file_(file)
    {
    }
    ~EntryGuard()
    {
        if (file_) {
            zip_fclose(file_);
        }
    }
    EntryGuard(const EntryGuard&) = delete;
    EntryGuard& operator=(const EntryGuard&) = delete;

    zip_file_t* get() const { return file_; }
    // The entry's own verdict: 0 when its data was read whole and intact.
    int close()
    {
        const int result = zip_fclose(file_);
        file_ = nullptr;
        return result;
    }

private:
    zip_file_t* file_;
};

bool isContained(const boost::filesystem::path& name)
{
    if (name.empty() || name.is_absolute() || name.has_root_directory()) {
        return false;
    }
    for (const auto& part : name) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

// Whether any existing part of target/name is a symbolic link: writing
// there would land outside the target folder.
bool passesThroughLink(const boost::filesystem::path& target, const boost::filesystem::path& name)
{
    boost::filesystem::path current = target;
    for (const auto& part : name) {
        current /= part;
        boost::system::error_code ec;
        const auto status = boost::filesystem::symlink_status(current, ec);
        if (boost::filesystem::is_symlink(status)) {
            return true;
        }
        if (!boost::filesystem::exists(status)) {
            return false;
        }
    }
    return false;
}

bool writeAll(int fd, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += n;
        count -= std::size_t(n);
    }
    return true;
}

// What one extraction has added to the disk, newest last, so that a failure
// takes away exactly that and leaves everything that was there before.
class CreatedPaths {
public:
    void add(const boost::filesystem::path& path) { paths_.push_back(path); }
    void removeAll() const
    {
        for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) {
            boost::system::error_code ignored;
            Zyr::filesystem::remove_all(*it, ignored);
        }
    }

private:
    std::vector<boost::filesystem::path> paths_;
};

bool existsOrIsLink(const boost::filesystem::path& path)
{
    boost::system::error_code ec;
    return boost::filesystem::exists(boost::filesystem::symlink_status(path, ec));
}

// Creates the folder and its missing parents below target, noting each one
// made; false when one cannot be made (a file stands in the way, no room).
bool makeFolders(const boost::filesystem::path& target, const boost::filesystem::path& relative,
                 CreatedPaths& created)
{
    boost::filesystem::path current = target;
    const auto make = [&created](const boost::filesystem::path& folder) {
        boost::system::error_code ec;
        if (boost::filesystem::is_directory(boost::filesystem::symlink_status(folder, ec))) {
            return true;
        }
        const bool made = boost::filesystem::create_directory(folder, ec);
        if (ec) {
            return false;
        }
        if (made) {
            created.add(folder);
        }
        return true;
    };
    if (!make(current)) {
        return false;
    }
    for (const auto& part : relative) {
        if (part == "." || part.empty()) {
            continue;
        }
        current /= part;
        if (!make(current)) {
            return false;
        }
    }
    return true;
}

// Writes one file entry; false when any of it could not be read or written.
bool extractFile(zip_t* archive, zip_uint64_t index, const boost::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    EntryGuard entry(zip_fopen_index(archive, index, 0));
    bool written = entry.get() != nullptr;
    if (written) {
        char buffer[1024];
        zip_int64_t n = 0;
        while ((n = zip_fread(entry.get(), buffer, sizeof buffer)) > 0) {
            if (!writeAll(fd, buffer, std::size_t(n))) {
                written = false;
                break;
            }
        }
        if (n < 0) {
            written = false;
        }
        // A write the disk could not hold may only show when the file is closed.
        if (::close(fd) != 0) {
            written = false;
        }
        if (entry.close() != 0) {
            written = false;
        }
    } else {
        ::close(fd);
    }
    return written;
}

} // namespace

void extract_zip(boost::filesystem::path archive, boost::filesystem::path destination)
{
    const std::string fileName = archive.filename().string();
    if (fileName.size() < 4 || fileName.compare(fileName.size() - 4, 4, ".zip") != 0) {
        throw ZipException("unrecognised extension");
    }
    const std::string baseName = fileName.substr(0, fileName.size() - 4);
    if (baseName.empty()) {
        throw ZipException("no base name");
    }
    const boost::filesystem::path target = destination / baseName;

    int error = 0;
    zip_t* opened = zip_open(archive.c_str(), ZIP_CHECKCONS, &error);
    if (!opened) {
        throw ZipException(openErrorText(error));
    }
    ArchiveGuard zip(opened);
    CreatedPaths created;

    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip.get(), zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            throw ZipException("error on stat");
        }
        const std::string name = stat.name;
        const boost::filesystem::path relative(name);
        bool succeeded = isContained(relative) && !passesThroughLink(target, relative);
        if (succeeded) {
            const boost::filesystem::path path = target / relative;
            if (!name.empty() && name.back() == '/') {
                succeeded = makeFolders(target, relative, created);
            } else {
                succeeded = makeFolders(target, relative.parent_path(), created);
                if (succeeded) {
                    const bool existed = existsOrIsLink(path);
                    if (!existed) {
                        created.add(path);
                    }
                    succeeded = extractFile(zip.get(), zip_uint64_t(index), path);
                }
            }
        }
        if (!succeeded) {
            created.removeAll();
            throw ZipException("extract failure");
        }
    }
}

} // namespace Zip
