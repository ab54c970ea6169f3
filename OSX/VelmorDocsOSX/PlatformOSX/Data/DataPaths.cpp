#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"

#include "Halvik/iOS/PlatformIOS/UserFolders.h"
#include "Ostrum/Debug/Channel.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

boost::filesystem::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir) {
        return result->pw_dir;
    }
    return "/";
}

} // namespace

boost::filesystem::path DataPaths::getConfigPath()
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // The XDG rule: a relative value is ignored.
    const boost::filesystem::path base
        = configHome && configHome[0] == '/' ? boost::filesystem::path(configHome) : homeFolder() / ".config";
    return base / "VelmorDocs";
}

boost::filesystem::path DataPaths::getKeyPath()
{
    return getConfigPath();
}

boost::filesystem::path DataPaths::getTempPath()
{
    return getConfigPath() / "Temp";
}

boost::filesystem::path DataPaths::getBundlePath()
{
    return Halvik::UserFolders::resourceDirectory();
}

bool DataPaths::setFileCreationFlags(const boost::filesystem::path& path)
{
    if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0) {
        const int error = errno;
        ZYR_ERROR("DataPathsIOS", "Could not set the mode of {0}: {1}", path.string(), std::strerror(error));
        return false;
    }
    return true;
}
