#include "OSX/VelmorDocsOSX/PlatformOSX/Data/ProcessHolderScan.h"

#include "Ostrum/Debug/Channel.h"

#include <boost/filesystem/operations.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace {

const char* const kHolderScanChannel = "FileWatcherOSX";
const std::string kDeletedSuffix = " (deleted)";

boost::optional<std::string> holderReadLink(const fs::path& link)
{
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length < 0) {
        return boost::none;
    }
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

bool holderIsProcessId(const std::string& name, long& pid)
{
    if (name.empty() || name.size() > 10 || name.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    pid = std::stol(name);
    return true;
}

} // namespace

ProcessHolderScan::ProcessHolderScan(fs::path procRoot) : procRoot_(std::move(procRoot)) {}

boost::optional<std::set<std::string>> ProcessHolderScan::pidsAccessingPath(const std::string& path) const
{
    if (path.empty()) {
        throw std::invalid_argument("pidsAccessingPath needs a path");
    }
    struct stat target{};
    const bool haveIdentity = ::stat(path.c_str(), &target) == 0;
    boost::system::error_code error;
    fs::directory_iterator entries(procRoot_, error);
    if (error) {
        return boost::none;
    }
    const long self = static_cast<long>(::getpid());
    const uid_t user = ::geteuid();
    std::set<std::string> names;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) {
            break;
        }
        long pid = 0;
        if (!holderIsProcessId(entries->path().filename().string(), pid) || pid == self) {
            continue;
        }
        struct stat owner{};
        if (::stat(entries->path().c_str(), &owner) != 0 || owner.st_uid != user) {
            continue;
        }
        if (!holds(entries->path(), path, haveIdentity, target.st_dev, target.st_ino)) {
            continue;
        }
        const std::string name = getProcessNameForPid(pid);
        ZYR_DEBUG(kHolderScanChannel, "pidsAccessingPath for path: {0} process: {1}", path, name);
        names.insert(name);
    }
    return names;
}

bool ProcessHolderScan::holds(const fs::path& processFolder, const std::string& path, bool haveIdentity,
                              unsigned long long device, unsigned long long inode) const
{
    boost::system::error_code error;
    for (fs::directory_iterator fds(processFolder / "fd", error); !error && fds != fs::directory_iterator();
         fds.increment(error)) {
        struct stat opened{};
        if (haveIdentity && ::stat(fds->path().c_str(), &opened) == 0 && opened.st_dev == device
            && opened.st_ino == inode) {
            return true;
        }
        const boost::optional<std::string> target = holderReadLink(fds->path());
        if (target && (*target == path || *target == path + kDeletedSuffix)) {
            return true;
        }
    }
    std::ifstream maps((processFolder / "maps").string());
    std::string line;
    while (std::getline(maps, line)) {
        // address perms offset major:minor inode [path]
        std::istringstream fields(line);
        std::string address, perms, offset, deviceText;
        unsigned long long mappedInode = 0;
        if (!(fields >> address >> perms >> offset >> deviceText >> mappedInode) || mappedInode == 0) {
            continue;
        }
        std::string mappedPath;
        std::getline(fields >> std::ws, mappedPath);
        const std::size_t colon = deviceText.find(':');
        if (haveIdentity && colon != std::string::npos && mappedInode == inode) {
            const unsigned long major = std::stoul(deviceText.substr(0, colon), nullptr, 16);
            const unsigned long minor = std::stoul(deviceText.substr(colon + 1), nullptr, 16);
            if (major == ::major(device) && minor == ::minor(device)) {
                return true;
            }
        }
        if (mappedPath == path || mappedPath == path + kDeletedSuffix) {
            return true;
        }
    }
    return false;
}

std::string ProcessHolderScan::getProcessNameForPid(long pid) const
{
    const boost::optional<std::string> executable = holderReadLink(procRoot_ / std::to_string(pid) / "exe");
    if (!executable || executable->empty()) {
        return std::to_string(pid);
    }
    const std::size_t slash = executable->rfind('/');
    return slash == std::string::npos ? *executable : executable->substr(slash + 1);
}
