// A process that logs in to the loopback device-API server, writes
// acknowledgements, sends them and dies, for the crash test of the
// acknowledgement queue. It defines write, writev, rename and unlink itself
// (the program's own definitions come before the C library's for every
// library it loads) and ends with _exit(77) at the Nth write to a regular
// file, rename or delete below its acknowledgement queue's folder or the
// storage gateway's temporary folder, counted from the moment its data store
// is open, when SYNCACK_CRASH_AT is N (0: never).
//
//   syncack_crash_child device
//     prints "device <the device part of this installation>"
//   syncack_crash_child run <server url> <root PEM> <user> <store name> <first id>
//     with the password in VELMOR_TEST_PASSWORD: logs in, prints
//     "folder <queue folder>", makes the queue (which turns what a killed
//     run left into batches), writes two acknowledgement files of four
//     entries each (ids from <first id> on, printing "inserted <id>" once
//     insert has returned), sends the queue once and prints "sent" when the
//     controller hears it emptied, and "done" at its end. Exit code 3: the
//     login or the sending failed.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/SyncAckQueue.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/InstallID.h"
#include "Keldar/tests/TestKeySettings.h"
#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Platform/RunningInUnitTests.h"
#include "Halvik/Util/SystemLog.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoopbackLogin.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::atomic<long> crashCountdown{-1};
// The folders whose files count, set before the countdown starts.
std::vector<std::string> crashFolders;

bool crashBelow(const char* path)
{
    if (!path || crashCountdown.load() <= 0) {
        return false;
    }
    for (const std::string& folder : crashFolders) {
        if (std::strncmp(path, folder.c_str(), folder.size()) == 0) {
            return true;
        }
    }
    return false;
}

bool crashRegularFileBelow(int fd)
{
    struct stat status;
    if (crashCountdown.load() <= 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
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

// The installation's keychain across runs, as the platform's keyring keeps
// it for a later run of the program: a line of hexadecimal key and value
// per item, in a file of the scratch home, rewritten on every change.
class RunsStoredCredentials : public VelmorTest::InMemoryStoredCredentials {
public:
    explicit RunsStoredCredentials(boost::filesystem::path file) : file_(std::move(file))
    {
        std::ifstream in(file_.string());
        std::string key;
        std::string value;
        while (in >> key >> value) {
            items_[runsFromHex(key)] = runsFromHex(value);
        }
        for (const auto& [name, text] : items_) {
            InMemoryStoredCredentials::storeCredentialsData(name, text);
        }
    }

    void storeCredentialsData(const std::string& key, const std::string& value) override
    {
        InMemoryStoredCredentials::storeCredentialsData(key, value);
        std::lock_guard<std::mutex> lock(fileMutex_);
        items_[key] = value;
        save();
    }
    void clearCredentialsData(const std::string& key) override
    {
        InMemoryStoredCredentials::clearCredentialsData(key);
        std::lock_guard<std::mutex> lock(fileMutex_);
        items_.erase(key);
        save();
    }

private:
    static std::string runsToHex(const std::string& bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char c : bytes) {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        return hex.empty() ? "-" : hex;
    }
    static std::string runsFromHex(const std::string& hex)
    {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        return bytes;
    }
    void save() const
    {
        std::ofstream out(file_.string(), std::ios::trunc);
        for (const auto& [name, text] : items_) {
            out << runsToHex(name) << ' ' << runsToHex(text) << '\n';
        }
    }

    const boost::filesystem::path file_;
    std::mutex fileMutex_;
    std::map<std::string, std::string> items_;
};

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
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!(mode == "device" && argc == 2) && !(mode == "run" && argc == 7)) {
        std::fprintf(stderr, "usage: %s device | run <server url> <root PEM> <user> <store name> <first id>\n",
                     argv[0]);
        return 2;
    }
    Halvik::MainRunLoop::bindToCurrentThread();
    Halvik::SystemLog::setSilenced(true);
    Halvik::setRunningInUnitTests(true);
    boost::filesystem::create_directories(DataPaths::getConfigPath());
    VelmorTest::useTestKeySettings(DataPaths::getConfigPath());
    if (mode == "device") {
        std::printf("device %s\n", InstallID::sharedInstance().getDevicePart().c_str());
        return 0;
    }
    const char* password = std::getenv("VELMOR_TEST_PASSWORD");
    const long long firstId = std::stoll(argv[6]);
    // The application's start-up makes the work queue before any other
    // thread uses it.
    WorkQueue::sharedInstance();
    RequestIOS2Delegate::setTestAnchorFile(argv[3]);
    int exitCode = 0;
    {
        VelmorTest::LoopbackLogin login(argv[2], argv[4], password ? password : "");
        // What the program keeps for its next run: the keychain, and the
        // server configuration's name for its items there.
        login.stored = boost::make_shared<RunsStoredCredentials>(DataPaths::getConfigPath() / "keychain.txt");
        login.app.setStoredCredentials(login.stored);
        login.config->set_KeychainKey("ServerConfig-syncack-crash");
        if (!login.logInAndWait()) {
            std::fprintf(stderr, "the login failed (online %d, keys loaded %d)\n", int(login.session->isOnline()),
                         int(login.keyList->isLoaded()));
            return 3;
        }
        const auto store = boost::make_shared<DataStoreImpl>(login.session, argv[5], boost::signals2::connection());
        const boost::filesystem::path folder = store->getBasePath() / "SyncAck";
        std::printf("folder %s\n", folder.c_str());
        std::fflush(stdout);
        crashFolders = {folder.string() + "/", LocalStorage::makeTempPath().parent_path().string() + "/"};
        if (const char* at = std::getenv("SYNCACK_CRASH_AT")) {
            crashCountdown = std::atol(at);
        }

        const auto controller = boost::make_shared<SyncControllerRecorder>();
        auto queue = boost::make_shared<SyncAckQueue>(controller, store, folder);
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
        queue->sendQueue();
        const bool ended = VelmorTest::pumpMainLoopUntil(
            [&] { return controller->count("ackQueueEmptied") + controller->count("ackQueueFailed") > 0; },
            std::chrono::seconds(60));
        if (ended && controller->count("ackQueueFailed") == 0) {
            std::printf("sent\n");
        } else {
            std::fprintf(stderr, "the queue was not sent\n");
            exitCode = 3;
        }
        queue.reset();
        login.stopSession();
    }
    // Transfer threads end just after they post their close.
    VelmorTest::waitUntil([] { return TransferRegistry::sharedInstance().runningTransfers() == 0; });
    TransferRegistry::sharedInstance().joinEnded();
    VelmorTest::drainNamedQueues();
    RequestIOS2Delegate::setTestAnchorFile({});
    if (exitCode == 0) {
        std::printf("done\n");
        std::fflush(stdout);
    }
    return exitCode;
}
