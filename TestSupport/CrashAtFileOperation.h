#pragma once
// For the helper program of a crash test: defines write, writev, rename and
// unlink (the program's own definitions come before the C library's for
// every library it loads) and ends the process with _exit(77) at the Nth
// write to a regular file, rename or delete whose path begins with one of
// the armed prefixes. Include it in the program's main file only.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace VelmorTest::CrashAt {

inline std::atomic<long> countdown{-1};
inline std::vector<std::string> prefixes;

// From now on, the Nth counted operation ends the process; 0 or less: none.
inline void arm(std::vector<std::string> below, long n)
{
    prefixes = std::move(below);
    countdown = n;
}

inline bool below(const char* path)
{
    if (!path || countdown.load() <= 0) {
        return false;
    }
    for (const std::string& prefix : prefixes) {
        if (std::strncmp(path, prefix.c_str(), prefix.size()) == 0) {
            return true;
        }
    }
    return false;
}

inline bool regularFileBelow(int fd)
{
    struct stat status;
    if (countdown.load() <= 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    char link[64];
    char target[PATH_MAX + 1];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, target, PATH_MAX);
    if (length <= 0) {
        return false;
    }
    target[length] = '\0';
    return below(target);
}

inline void count(bool counted)
{
    if (counted && countdown.load() > 0 && --countdown == 0) {
        ::_exit(77);
    }
}

template <class F>
F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace VelmorTest::CrashAt

extern "C" ssize_t write(int fd, const void* buffer, size_t count)
{
    static const auto next = VelmorTest::CrashAt::next<ssize_t (*)(int, const void*, size_t)>("write");
    VelmorTest::CrashAt::count(VelmorTest::CrashAt::regularFileBelow(fd));
    return next(fd, buffer, count);
}

extern "C" ssize_t writev(int fd, const struct iovec* vector, int count)
{
    static const auto next = VelmorTest::CrashAt::next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    VelmorTest::CrashAt::count(VelmorTest::CrashAt::regularFileBelow(fd));
    return next(fd, vector, count);
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto next = VelmorTest::CrashAt::next<int (*)(const char*, const char*)>("rename");
    VelmorTest::CrashAt::count(VelmorTest::CrashAt::below(from) || VelmorTest::CrashAt::below(to));
    return next(from, to);
}

extern "C" int unlink(const char* path)
{
    static const auto next = VelmorTest::CrashAt::next<int (*)(const char*)>("unlink");
    VelmorTest::CrashAt::count(VelmorTest::CrashAt::below(path));
    return next(path);
}
