/*
 * Carries out file work through POSIX calls and std::filesystem, and turns a failing call into an
 * exception that names the path. Reads collect a whole file in memory, while writes either append
 * to the target or build a temporary file that is renamed over it. Small helpers in the unnamed
 * namespace hold the shared parts: retrying writes, closing descriptors and wrapping errno values.
 * Size, date and existence questions answer nullopt or false on failure instead of throwing.
 * Nothing is cached between calls, so another process may change a path between two steps, and
 * several methods allow for that.
 */
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"

#include "Halvik/Platform/Filesystem/FilePath.h"
#include "Halvik/Platform/Filesystem/IOError.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "Halvik/iOS/PlatformIOS/UserFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace Halvik {

namespace fs = std::filesystem;

namespace {

// The longest file-name part kept in a temporary name, so that the prefix
// and the random suffix still fit the file-system's name limit.
constexpr std::size_t maxTempBaseLength = 200;

// The generic category reads the number as a POSIX errno, so the code's text is that of the errno
// and it compares equal to the matching std::errc value.
std::error_code errnoCode(int err)
{
    return {err, std::generic_category()};
}

// Wraps the failure as an exception_ptr without throwing it, so that it can travel as the cause
// inside an IOError.
ErrorValue platformError(const char* operation, const std::string& path, int err)
{
    return std::make_exception_ptr(fs::filesystem_error(operation, path, errnoCode(err)));
}

// Callers pass errno as an argument, so its value is fixed before the string building here or the
// closing of a descriptor during unwinding can change it.
[[noreturn]] void throwIOError(const std::string& message, const char* operation, const std::string& path, int err)
{
    throw IOError(message + path, platformError(operation, path, err));
}

// Seconds and nanoseconds become one fractional number: tv_sec 10 with tv_nsec 500000000 gives
// 10.5.
Date toDate(const struct timespec& ts)
{
    return Date::fromTimeIntervalSince1970(double(ts.tv_sec) + double(ts.tv_nsec) / 1e9);
}

// 0 or the errno of the failing write.
int writeAll(int fd, const ByteArray& data)
{
    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    // write may take fewer bytes than offered, so the loop goes on from where it stopped: of 100
    // bytes with 60 taken, p moves on by 60 and left becomes 40. Empty data makes no call and
    // returns 0.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A signal arrived before anything was written; the same range is offered again.
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Owns one open descriptor and closes it on every way out, including a thrown IOError. Copying is
// deleted because two owners would close the same number twice. A negative value means that
// nothing is held, which is how a failed open is stored.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // 0 or the errno of close (which may report a deferred write error).
    int close()
    {
        const int rc = ::close(fd_);
        // Cleared even when close reports an error: Linux has given the descriptor up by then, and
        // a second close from the destructor could hit a number already reused by another thread.
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// With followLinks false a link counts as existing even when its target is gone. A failure for
// another reason, such as a folder that may not be searched, also gives false. errno is left as
// the call set it, and delete_ reads it from there.
bool pathExists(const std::string& path, bool followLinks)
{
    struct stat st {};
    return (followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0;
}

} // namespace

BytesPtr FilesystemIOS::readFromFile(const std::string& path)
{
    static const std::string message = "Error reading file: ";
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        throwIOError(message, "open", path, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        throwIOError(message, "stat", path, errno);
    }
    // Opening a folder read-only succeeds, so it is refused here with a clear EISDIR before any
    // reading starts.
    if (S_ISDIR(st.st_mode)) {
        throwIOError(message, "read", path, EISDIR);
    }
    ByteArray content;
    // The size is only a hint that saves reallocations. The loop below reads until end of file, so
    // a file that grows meanwhile, or one that reports size 0 but has content, is still read to
    // its end.
    content.reserve(S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0);
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwIOError(message, "read", path, errno);
        }
        if (n == 0) {
            break;
        }
        content.insert(content.end(), buffer, buffer + n);
    }
    return std::make_shared<BytesIOS>(std::move(content));
}

void FilesystemIOS::writeToFile(const std::string& path, const Bytes& bytes, WriteMode mode)
{
    if (mode == WriteMode::createOrAppend) {
        appendToFile(path, bytes.byteArray());
    } else {
        replaceAtomically(path, bytes.toNSData());
    }
}

// Writes the data beside the target and swaps it in with a rename. The temporary file has to share
// the target's folder, because rename cannot cross file systems. Until the rename succeeds the
// target is untouched.
void FilesystemIOS::replaceAtomically(const std::string& path, const ByteArray& data)
{
    static const std::string message = "Error writing file: ";
    const auto slash = path.rfind('/');
    // "/a/b.txt" splits into "/a" and "b.txt", "/b.txt" into "/" and "b.txt", and a plain "b.txt"
    // gets the folder ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // With 200 bytes kept, the dot in front and the seven characters of ".XXXXXX" make 208, below
    // the usual limit of 255.
    base.resize(std::min(base.size(), maxTempBaseLength));
    // The separator is left out when the folder is "/": "/b.txt" gives "/.b.txt.XXXXXX", and
    // "/a/b.txt" gives "/a/.b.txt.XXXXXX".
    std::string temp = folder + (folder.back() == '/' ? "." : "/.") + base + ".XXXXXX";

    // mkostemp creates the file exclusively with mode 0600.
    FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        throwIOError(message, "create temporary file", path, errno);
    }
    int err = writeAll(fd.get(), data);
    // Flushed before the rename, so that after a crash the target's name does not lead to a file
    // whose data never reached the disk.
    if (err == 0 && ::fsync(fd.get()) != 0) {
        err = errno;
    }
    if (err == 0) {
        // Closed by hand rather than by the destructor, because an error reported only at close
        // must stop the rename.
        err = fd.close();
    }
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) {
        err = errno;
    }
    // Whichever step failed first left its errno in err; the later steps were skipped, and the
    // temporary file is removed before the error is thrown.
    if (err != 0) {
        ::unlink(temp.c_str());
        throwIOError(message, "write", path, err);
    }
}

// O_APPEND makes the kernel place each write at the current end of the file, also when another
// writer has extended it. There is no temporary file here, so a failure part way leaves the bytes
// already written in place.
void FilesystemIOS::appendToFile(const std::string& path, const ByteArray& data)
{
    static const std::string message = "Error writing file: ";
    // A missing file is created: dropping the bytes would lose data.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        throwIOError(message, "open", path, errno);
    }
    int err = writeAll(fd.get(), data);
    if (err == 0) {
        err = fd.close();
    }
    if (err != 0) {
        throwIOError(message, "write", path, err);
    }
}

bool FilesystemIOS::exists(const std::string& path)
{
    return pathExists(path, true);
}

FilePathPtr FilesystemIOS::getDocumentsDirectory()
{
    return std::make_shared<FilePath>(UserFolders::documentsDirectory(), shared_from_this());
}

void FilesystemIOS::mkdirs(const std::string& path)
{
    if (const int err = UserFolders::makeDirectories(path)) {
        throwIOError("Error making directories: ", "mkdir", path, err);
    }
}

// A missing path is an error here, although remove_all would report success for it, hence the
// check beforehand. The check does not follow links, so a link with a missing target can still be
// deleted; remove_all removes a link itself and not what it points to.
void FilesystemIOS::delete_(const std::string& path)
{
    static const std::string message = "Error deleting path: ";
    if (!pathExists(path, false)) {
        throwIOError(message, "remove", path, errno);
    }
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) {
        throw IOError(message + path, std::make_exception_ptr(fs::filesystem_error("remove", path, ec)));
    }
}

bool FilesystemIOS::isDirectory(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// The names of a folder's entries without "." and "..", or the errno.
int readNames(const std::string& path, std::vector<std::string>& names)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) {
        return errno;
    }
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It must be cleared before each call, or an old value would be taken for a failure.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            return errno;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
}

} // namespace

// The names come in the order readdir delivers them, which is not sorted.
std::vector<std::string> FilesystemIOS::listDirectory(const std::string& path)
{
    std::vector<std::string> names;
    if (const int err = readNames(path, names)) {
        throwIOError("Error listing directory: ", "opendir", path, err);
    }
    return names;
}

// Unlike listDirectory, a folder that cannot be read is reported as a plain filesystem_error and
// not as an IOError.
std::vector<DirectoryEntry> FilesystemIOS::listDirectoryWithProperties(const std::string& path)
{
    std::vector<std::string> names;
    if (const int err = readNames(path, names)) {
        throw fs::filesystem_error("cannot list directory", path, errnoCode(err));
    }
    const auto folder = std::make_shared<FilePath>(path, shared_from_this());
    std::vector<DirectoryEntry> entries;
    entries.reserve(names.size());
    for (const auto& name : names) {
        auto entryPath = folder->append(name);
        struct stat st {};
        // The entry's own properties: a link is not followed.
        if (::lstat(entryPath->path().c_str(), &st) != 0) {
            // An entry deleted after its name was read can no longer be described, so it is left
            // out and the rest of the listing goes on.
            continue;
        }
        DirectoryEntry entry;
        entry.name = name;
        entry.path = std::move(entryPath);
        // Only regular files report a size; folders, links and devices show 0.
        entry.size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
        entry.modificationDate = toDate(st.st_mtim);
        entry.isDirectory = S_ISDIR(st.st_mode);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Shared by resourceExists and readResource, so both accept the same names. A refused name and an
// absent resource give the same nullopt.
std::optional<std::string> FilesystemIOS::resourcePath(const std::string& name)
{
    // Resources are looked up by plain name inside the resource folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return std::nullopt;
    }
    std::string path = UserFolders::resourceDirectory() + "/" + name;
    if (!pathExists(path, true)) {
        return std::nullopt;
    }
    return path;
}

bool FilesystemIOS::resourceExists(const std::string& name)
{
    return resourcePath(name).has_value();
}

BytesPtr FilesystemIOS::readResource(const std::string& name)
{
    const auto path = resourcePath(name);
    if (!path) {
        throw IOError("Could not find resource: " + name);
    }
    return readFromFile(*path);
}

FilePathPtr FilesystemIOS::getTempDir()
{
    return std::make_shared<FilePath>(UserFolders::temporaryDirectory(), shared_from_this());
}

void FilesystemIOS::copy(const std::string& source, const std::string& destination)
{
    std::error_code ec;
    // Anything at the destination, even a broken link, refuses the copy. Without this check,
    // copying a folder onto an existing one would merge their contents.
    if (pathExists(destination, false)) {
        ec = errnoCode(EEXIST);
    } else {
        fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    }
    if (ec) {
        throw IOError(fs::filesystem_error("cannot copy", source, destination, ec).what());
    }
}

void FilesystemIOS::move(const std::string& source, const std::string& destination)
{
    std::error_code ec;
    // With RENAME_NOREPLACE the kernel does the check and the rename as one step, so no other
    // process can create the destination in between.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    int err = errno;
    // Either errno can mean that the flag is not supported. EINVAL also stands for moving a folder
    // into itself; the plain rename below then fails with the same errno.
    if (err == EINVAL || err == ENOSYS) {
        // The file system cannot refuse to replace; check, then rename.
        if (pathExists(destination, false)) {
            err = EEXIST;
        } else {
            err = ::rename(source.c_str(), destination.c_str()) == 0 ? 0 : errno;
        }
    }
    if (err == EXDEV) {
        // Across file systems: copy, then remove the source.
        fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove_all(destination, ignored);
        } else {
            fs::remove_all(source, ec);
        }
    } else if (err != 0) {
        ec = errnoCode(err);
    }
    if (ec) {
        throw IOError(fs::filesystem_error("cannot move", source, destination, ec).what());
    }
}

std::optional<std::int64_t> FilesystemIOS::getFileSize(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(st.st_size);
}

std::optional<Date> FilesystemIOS::getFileModificationDate(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return toDate(st.st_mtim);
}

std::optional<Date> FilesystemIOS::getFileCreationDate(const std::string& path)
{
    struct statx stx {};
    // The mask tells whether the file system supplied a birth time. Without that test an
    // unsupported field would read as zero and pass for a date in 1970.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &stx) != 0 || !(stx.stx_mask & STATX_BTIME)) {
        return std::nullopt;
    }
    return toDate(timespec{stx.stx_btime.tv_sec, static_cast<long>(stx.stx_btime.tv_nsec)});
}

} // namespace Halvik
