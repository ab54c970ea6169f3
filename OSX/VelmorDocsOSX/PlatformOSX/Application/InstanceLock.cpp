/*
 * Turns the configuration folder's path into a file name and holds an exclusive flock on that file
 * through a process-wide descriptor. take() builds the path and hands it to take(file), which
 * opens, locks and stores the descriptor under one mutex. A failure to build the path, open the
 * file or lock it for another reason than a rival holder gives Unusable.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Application/InstanceLock.h"

#include "Halvik/iOS/PlatformIOS/UserFolders.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace {

constexpr const char* kInstanceLockChannel = "InstanceLock";
// Hex digits of the folder's digest in the name: enough to keep folders apart.
constexpr std::size_t kInstanceDigestDigits = 24;

std::mutex instanceLockGuard;
// Is -1 until a lock is taken; guarded by instanceLockGuard.
int instanceLockFd = -1;

std::string instanceDigestHex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits and the terminating null: byte 10 becomes "0a".
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        text += hex;
    }
    return text;
}

} // namespace

std::string InstanceLock::socketPath()
{
    // SHA-256 gives 64 hex digits; the first 24 (96 bits) are kept.
    const std::string digest = instanceDigestHex(DataPaths::getConfigPath().string()).substr(0, kInstanceDigestDigits);
    return Halvik::UserFolders::temporaryDirectory() + "/instance-" + digest;
}

std::string InstanceLock::lockPath()
{
    return socketPath() + ".lock";
}

InstanceLock::Outcome InstanceLock::take(const std::string& file)
{
    const std::lock_guard guard(instanceLockGuard);
    // Kept open until the process ends: its worker queues still write to the
    // user's folders after its run loop is over.
    if (instanceLockFd >= 0) {
        return Outcome::Taken;
    }
    // O_CLOEXEC matters for the lock itself: a started program that inherited the descriptor would
    // keep the flock after this process ended. With O_NOFOLLOW a symbolic link under this name
    // fails to open.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        ZYR_WARN(kInstanceLockChannel, "Cannot open the instance lock {0}: {1}", file, std::strerror(errno));
        return Outcome::Unusable;
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        instanceLockFd = fd;
        return Outcome::Taken;
    }
    // Saved first, since close may change errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
        return Outcome::HeldByAnother;
    }
    ZYR_WARN(kInstanceLockChannel, "Cannot take the instance lock {0}: {1}", file, std::strerror(error));
    return Outcome::Unusable;
}

InstanceLock::Outcome InstanceLock::take()
{
    std::string file;
    try {
        file = lockPath();
    } catch (...) {
        ZYR_LOG_EXCEPTION(kInstanceLockChannel, "No private folder for the instance lock");
        return Outcome::Unusable;
    }
    return take(file);
}
