// A process that writes acknowledgements and dies, for the crash test of
// the acknowledgement queue. It defines write, writev, rename and unlink
// itself (the program's own definitions come before the C library's for
// every library it loads) and ends with _exit(77) at the Nth write to a
// regular file, rename or delete below SYNCACK_CRASH_UNDER, when
// SYNCACK_CRASH_AT is N. It prints "inserted <id>" once insert has returned
// and "done" at the end.
//
//   syncack_crash_child <queue folder> <first id>
//
// Two acknowledgement files of four entries each, ids from <first id> on.

#include "Keldar/Data/NodeSource/tests/IndexTestSupport.h"
#include "Keldar/Data/SyncAckQueue.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/tests/TestApplication.h"
#include "Keldar/tests/TestKeySettings.h"

#include <boost/filesystem/operations.hpp>

#include <boost/make_shared.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<long> crashCountdown{-1};
const char* crashUnder = nullptr;

bool crashBelow(const char* path)
{
    return crashUnder && path && std::strncmp(path, crashUnder, std::strlen(crashUnder)) == 0;
}

bool crashRegularFileBelow(int fd)
{
    struct stat status;
    if (!crashUnder || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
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
    return crashBelow(target);
}

void crashCount(bool counted)
{
    if (counted && crashCountdown.load() > 0 && --crashCountdown == 0) {
        ::_exit(77);
    }
}

template <class F>
F crashNext(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count)
{
    static const auto next = crashNext<ssize_t (*)(int, const void*, size_t)>("write");
    crashCount(crashRegularFileBelow(fd));
    return next(fd, buffer, count);
}

extern "C" ssize_t writev(int fd, const struct iovec* vector, int count)
{
    static const auto next = crashNext<ssize_t (*)(int, const struct iovec*, int)>("writev");
    crashCount(crashRegularFileBelow(fd));
    return next(fd, vector, count);
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto next = crashNext<int (*)(const char*, const char*)>("rename");
    crashCount(crashBelow(from) || crashBelow(to));
    return next(from, to);
}

extern "C" int unlink(const char* path)
{
    static const auto next = crashNext<int (*)(const char*)>("unlink");
    crashCount(crashBelow(path));
    return next(path);
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <queue folder> <first id>\n", argv[0]);
        return 2;
    }
    const boost::filesystem::path folder(argv[1]);
    const long long firstId = std::stoll(argv[2]);
    boost::filesystem::create_directories(folder.parent_path() / "keys");
    VelmorTest::useTestKeySettings(folder.parent_path() / "keys");
    VelmorTest::TestApplication& app = VelmorTest::TestApplication::instance();
    app.setKeyList(boost::make_shared<VelmorTest::SeededKeyList>(4343));
    const auto server = VelmorTest::FakeServer::withDeviceEncryption(true);
    app.setServer(server);
    const auto store = boost::make_shared<VelmorTest::FakeDataStore>();
    store->server = server;
    const auto controller = boost::make_shared<SyncControllerRecorder>();

    crashUnder = std::getenv("SYNCACK_CRASH_UNDER");
    if (const char* at = std::getenv("SYNCACK_CRASH_AT")) {
        crashCountdown = std::atol(at);
    }
    const auto queue = boost::make_shared<SyncAckQueue>(controller, store, folder);
    long long id = firstId;
    for (int file = 0; file < 2; ++file) {
        const SyncAckPtr ack = queue->makeSyncAck();
        for (int i = 0; i < 4; ++i, ++id) {
            ack->insert(NodeIDConcreteType<NodeIDTypes::ChannelNode_type>(id), "add", id);
            std::printf("inserted %lld\n", id);
            std::fflush(stdout);
        }
        ack->enqueue(false);
    }
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}
