#include "OSX/VelmorDocsOSX/PlatformOSX/Device/DeviceInfoOSX.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"

#include <boost/filesystem/operations.hpp>

#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef VELMOR_APPLICATION_VERSION
#define VELMOR_APPLICATION_VERSION "0.0.0"
#endif

namespace {

std::string readFile(const boost::filesystem::path& path)
{
    std::ifstream in(path.string());
    if (!in) {
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(std::string text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool homeFileSystem(struct statvfs& result)
{
    // A home folder that is not there (a service account) counts as the
    // root file system.
    const char* home = std::getenv("HOME");
    return (home && *home && ::statvfs(home, &result) == 0) || ::statvfs("/", &result) == 0;
}

} // namespace

namespace {

std::atomic<DeviceInfo*> replacementInstance{nullptr};

} // namespace

DeviceInfo& DeviceInfo::sharedInstance()
{
    if (DeviceInfo* replacement = replacementInstance.load()) {
        return *replacement;
    }
    // Never destroyed (threads still running at exit may ask); the first
    // call may come from several threads at once.
    static DeviceInfoOSX* const instance = new DeviceInfoOSX();
    return *instance;
}

void DeviceInfo::replaceSharedInstance(DeviceInfo* replacement)
{
    replacementInstance.store(replacement);
}

DeviceInfoOSX::DeviceInfoOSX(boost::filesystem::path systemRoot) : systemRoot_(std::move(systemRoot)) {}

std::string DeviceInfoOSX::getName() const
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0) {
        return {};
    }
    return name;
}

std::uint64_t DeviceInfoOSX::getTotalDiskSize() const
{
    struct statvfs info {};
    return homeFileSystem(info) ? std::uint64_t(info.f_blocks) * info.f_frsize : 0;
}

std::uint64_t DeviceInfoOSX::getFreeDiskSize() const
{
    // What an ordinary user may still write, not the root reserve.
    struct statvfs info {};
    return homeFileSystem(info) ? std::uint64_t(info.f_bavail) * info.f_frsize : 0;
}

std::uint64_t DeviceInfoOSX::getAppUsedDiskSize() const
{
    std::uint64_t total = 0;
    boost::system::error_code ec;
    boost::filesystem::recursive_directory_iterator it(DataPaths::getConfigPath(), ec);
    for (const boost::filesystem::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        boost::system::error_code entryError;
        if (boost::filesystem::is_regular_file(it->path(), entryError)) {
            const auto size = boost::filesystem::file_size(it->path(), entryError);
            if (!entryError) {
                total += size;
            }
        }
    }
    return total;
}

std::string DeviceInfoOSX::osReleaseValue(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.compare(0, key.size() + 1, key + "=") != 0) {
            continue;
        }
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
            std::string unescaped;
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (value[i] == '\\' && i + 1 < value.size()) {
                    ++i;
                }
                unescaped += value[i];
            }
            value = unescaped;
        }
        return value;
    }
    return {};
}

std::string DeviceInfoOSX::readOsRelease(const std::string& key) const
{
    for (const char* file : {"etc/os-release", "usr/lib/os-release"}) {
        const std::string text = readFile(systemRoot_ / file);
        if (!text.empty()) {
            return osReleaseValue(text, key);
        }
    }
    return {};
}

std::string DeviceInfoOSX::getSystemName() const
{
    return readOsRelease("NAME");
}

std::string DeviceInfoOSX::getSystemVersion() const
{
    return readOsRelease("VERSION_ID");
}

std::string DeviceInfoOSX::getApplicationVersion() const
{
    return VELMOR_APPLICATION_VERSION;
}

std::string DeviceInfoOSX::getProtocolVersion() const
{
    return "4.0.0";
}

std::string DeviceInfoOSX::getApplicationBundleId() const
{
    return "unknown";
}

std::string DeviceInfoOSX::getModel() const
{
    return trimmed(readFile(systemRoot_ / "sys/class/dmi/id/product_name"));
}

std::string DeviceInfoOSX::getBundleName() const
{
    return getApplicationBundleId();
}

std::string DeviceInfoOSX::getProductName() const
{
    return isVelmorForms() ? "VelmorForms" : "VelmorDocs";
}
