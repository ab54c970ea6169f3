// A process that logs in to the loopback device-API server, writes
// acknowledgements, sends them and dies, for the crash test of the
// acknowledgement queue. Through the crash hook it ends with exit status 77 at
// the Nth write to a regular file, rename or delete below its
// acknowledgement queue's folder or the storage gateway's temporary folder,
// counted from the moment its data store is open, when SYNCACK_CRASH_AT is
// N (0: never).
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
#include "TestSupport/CrashHook/FileOperationCrash.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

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

} // namespace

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
        if (const char* at = std::getenv("SYNCACK_CRASH_AT")) {
            VelmorTest::armFileOperationCrash(
                {folder.string() + "/", LocalStorage::makeTempPath().parent_path().string() + "/"}, std::atol(at));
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
