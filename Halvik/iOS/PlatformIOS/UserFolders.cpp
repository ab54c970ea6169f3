/*
 * Works out per-user and resource folders from the environment, with fixed fallbacks when a
 * variable is unset or unusable. The two per-user folders are created on the way, and the
 * temporary one is also checked for owner and mode before its path is returned.
 */
#include "Halvik/iOS/PlatformIOS/UserFolders.h"

#include "Halvik/Platform/Filesystem/IOError.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace Halvik {

namespace {
constexpr const char* productFolder = "VelmorDocs";

const char* env(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Uses lstat, so a symbolic link is refused even if it leads to a suitable folder. Any group or
// other bit fails the test: 0700 passes, while 0750 leaves 050 under the mask.
bool isPrivateFolderOfUser(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 077) == 0;
}
} // namespace

std::string UserFolders::home()
{
    if (const char* value = env("HOME")) {
        return value;
    }
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    // A user without an entry gives a return value of 0 with found left null, so both are tested.
    // The name points into the buffer and is copied into the result.
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return "/";
}

std::string UserFolders::xdgBase(const char* variable, const char* fallbackBelowHome)
{
    // The base directory specification ignores relative values.
    if (const char* value = env(variable); value && value[0] == '/') {
        return value;
    }
    return home() + "/" + fallbackBelowHome;
}

int UserFolders::makeDirectories(const std::string& path)
{
    if (path.empty()) {
        return ENOENT;
    }
    std::string partial;
    std::size_t pos = 0;
    // Makes one prefix per round: "/a/b" gives "/a", then "/a/b". Searching from pos + 1 steps
    // over the leading slash, and substr with npos takes the whole path in the last round.
    while (pos != std::string::npos) {
        const auto slash = path.find('/', pos + 1);
        partial = path.substr(0, slash);
        pos = slash;
        if (partial.empty() || partial == "/") {
            continue;
        }
        if (::mkdir(partial.c_str(), 0700) != 0) {
            // Saved at once, because the stat below may overwrite errno.
            const int err = errno;
            struct stat st {};
            if (err != EEXIST) {
                return err;
            }
            // Uses stat, so a link to a folder is accepted as a parent.
            if (::stat(partial.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                return EEXIST;
            }
        }
    }
    return 0;
}

std::string UserFolders::documentsDirectory()
{
    const std::string path = xdgBase("XDG_DATA_HOME", ".local/share") + "/" + productFolder;
    makeDirectories(path);
    return path;
}

std::string UserFolders::temporaryDirectory()
{
    std::string path;
    const char* runtime = env("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && isPrivateFolderOfUser(runtime)) {
        path = std::string(runtime) + "/" + productFolder;
    } else {
        path = xdgBase("XDG_CACHE_HOME", ".cache") + "/" + productFolder + "/tmp";
    }
    makeDirectories(path);
    struct stat st {};
    // Checked after creation because the entry may have existed already. With lstat a symbolic
    // link is not a folder and throws; only a real folder of this user gets its mode tightened.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
            throw IOError("Error making directories: " + path);
        }
        if ((st.st_mode & 077) != 0) {
            ::chmod(path.c_str(), 0700);
        }
    }
    return path;
}

std::string UserFolders::resourceDirectory()
{
    if (const char* value = env("VELMOR_RESOURCE_DIR")) {
        return value;
    }
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::string("/usr/share/") + productFolder;
    }
    // For example, /opt/x/bin/app gives /opt/x/share/VelmorDocs.
    const auto installed = exe.parent_path().parent_path() / "share" / productFolder;
    // A program run from the build tree has its resources copied beside it.
    const auto beside = exe.parent_path() / "Resources";
    // The installed path wins when both folders exist, and is also the answer when neither does,
    // so the result is not proof that the folder is there.
    if (!std::filesystem::is_directory(installed, ec) && std::filesystem::is_directory(beside, ec)) {
        return beside.string();
    }
    return installed.string();
}

} // namespace Halvik
