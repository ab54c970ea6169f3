// A process that downloads documents and dies, for the crash test of the
// download queue. It logs "alice" in to the loopback server at <url>
// (trusting the root in <anchor file>), opens the data store and reports,
// before it makes the store's download queue, what the store holds:
//
//   file <id> <SHA-1 of the decrypted data file>
//   record <id> <state>
//   ready
//
// then queues the given ids ("queued <id>" once queueDownloadFor returned;
// with DOWNLOAD_BATCH=<n>, n at a time through queueDownloadsFor, "queued"
// said for each once the batch was recorded) and lets the queue run. A
// record of a batch is reported as "record <id> batched" for each item. It ends with exit status 77 at the Nth write to a
// regular file, rename or delete below the data store's folder, counted from
// "ready" on, when DOWNLOAD_CRASH_AT is N.
// While it runs it prints "arrived <n>" whenever the queue's count of
// finished downloads grows. When the queue has nothing left it reports
// again ("final <id> <hash>", "records <n>", "staged <n>") and prints
// "done".
//
//   platformosx_download_crash_child <url> <anchor file> <password> <count> [<id>...]

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Platform/RunningInUnitTests.h"
#include "Halvik/Util/SystemLog.h"
#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/DownloadQueueImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Interface/ItemProgressStage.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/KeyListImpl.h"
#include "Keldar/Security/StoredCredentials.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "TestSupport/CrashHook/FileOperationCrash.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <nlohmann/json.hpp>


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using namespace VelmorTest;

// The keychain of the device across the runs: a JSON file of its own, out
// of the data store (the key list the login saves needs it next time).
class FileKeptCredentials : public StoredCredentials {
public:
    explicit FileKeptCredentials(fs::path file) : file_(std::move(file))
    {
        std::ifstream in(file_.string());
        const nlohmann::json kept = nlohmann::json::parse(in, nullptr, false);
        if (kept.is_object()) {
            values_ = kept.get<std::map<std::string, std::string>>();
        }
    }
    StoredCredentialsDataPtr loadVersion33Credentials() const override { return {}; }
    void storeCredentialsData(const std::string& key, const std::string& value) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        values_[key] = value;
        save();
    }
    std::optional<std::string> loadCredentialsData(const std::string& key) const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = values_.find(key);
        return found == values_.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void clearCredentialsData(const std::string& key) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        values_.erase(key);
        save();
    }

private:
    void save() const
    {
        const fs::path temp = file_.string() + ".new";
        std::ofstream(temp.string()) << nlohmann::json(values_).dump();
        fs::rename(temp, file_);
    }

    const fs::path file_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
};

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void reportFiles(NodeDataFactory& factory, int count, const char* label)
{
    for (int id = 1; id <= count; ++id) {
        const fs::path path = factory.getDownloadedFilePath(*NodeID::makeChannelNodeID(id));
        if (fs::exists(path)) {
            say(std::string(label) + " " + std::to_string(id) + " "
                + LocalStorage().hashOfFile(path, Zyr::Crypto::KeyType::BinaryData));
        }
    }
}

// Lists the records (with their state) and counts the staged files.
std::pair<int, int> reportQueueFolder(const fs::path& folder, bool print)
{
    int records = 0;
    int staged = 0;
    if (!fs::exists(folder)) {
        return {0, 0};
    }
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        if (!fs::is_regular_file(it->path())) {
            continue;
        }
        if (it->path().parent_path().filename() == "Incoming") {
            ++staged;
            continue;
        }
        ++records;
        if (print) {
            const InputStreamPtr stream = LocalStorage().openRead(it->path(), Zyr::Crypto::KeyType::NodeState);
            const std::string text((std::istreambuf_iterator<char>(stream->get())), std::istreambuf_iterator<char>());
            const nlohmann::json record = nlohmann::json::parse(text);
            if (record.contains("items")) {
                for (const nlohmann::json& item : record.at("items")) {
                    say("record " + std::to_string(item.at("id").get<long long>()) + " batched");
                }
                continue;
            }
            say("record " + std::to_string(record.at("id").get<long long>()) + " "
                + record.at("state").get<std::string>());
        }
    }
    return {records, staged};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <url> <anchor file> <password> <count> [<id>...]\n", argv[0]);
        return 2;
    }
    Halvik::MainRunLoop::bindToCurrentThread();
    Halvik::SystemLog::setSilenced(true);
    Halvik::setRunningInUnitTests(true);
    WorkQueue::sharedInstance();
    RequestIOS2Delegate::setTestAnchorFile(argv[2]);
    const std::string password = argv[3];
    const int count = std::atoi(argv[4]);

    TestApplication& app = TestApplication::instance();
    app.init();
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const auto stored = boost::make_shared<FileKeptCredentials>(fs::path(configHome ? configHome : ".")
                                                                 / "crash-keychain.json");
    app.setStoredCredentials(stored);
    const auto keyList = boost::make_shared<KeyListImpl>();
    app.setKeyList(keyList);
    const ServerConfigPtr config = ServerConfig::make(ServerAddress::make(argv[1]));
    // No sync of the login's own store beside the runs of this process.
    config->setScheduledSyncEnabled(false);
    // The same configuration in every run: its keychain entries are found.
    config->set_UUID("download-crash-child");
    config->saveSecurityPolicy(SecurityPolicy::make(JsonWrapper::make(std::string(
                                   R"({"ServerPolicy": true, "allowCachedCredentials": true, )"
                                   R"("allowWebsockets": false, "allowDeviceEncryption": true})"))),
                               "");
    const auto clientConfig = boost::make_shared<FakeClientConfig>();
    clientConfig->setCurrentServerConfig(config);
    app.setClientConfig(clientConfig);

    const auto controller = boost::make_shared<SyncControllerRecorder>();
    DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
    makers.syncController = [controller](const DataStorePtr&) { return controller; };
    makers.nodeIndex = [](const DataStorePtr&) { return boost::make_shared<FakeNodeIndex>(); };
    // The queue is made after the report, so the session's going online
    // starts no download before it.
    makers.downloadQueue = nullptr;
    DataStoreImpl::setMakers(makers);

    ManualScheduler scheduler;
    const ServerImplPtr session = ServerImpl::make(config, scheduler);
    app.setServer(session);
    const AuthTokenControllerPtr tokens = session->getMiddlewareTokenController();
    tokens->getToken()->setCredentials(Credentials("alice", password));
    tokens->tryValidateOnline();
    if (!pumpMainLoopUntil([&] { return session->isOnline() && !tokens->isLoggingIn(); }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "no login\n");
        return 3;
    }
    if (!session->getDataStore() && !session->makeDataStoreAvailable()) {
        std::fprintf(stderr, "no data store\n");
        return 3;
    }
    const DataStorePtr store = session->getDataStore();
    app.setDataStore(store);
    const boost::shared_ptr<NodeDataFactory> factory = store->getNodeDataFactory();
    const fs::path queueFolder = DownloadQueueImpl::folderFor(store->getBasePath());

    reportFiles(*factory, count, "file");
    reportQueueFolder(queueFolder, true);
    if (const char* at = std::getenv("DOWNLOAD_CRASH_AT")) {
        armFileOperationCrash(store->getBasePath().string(), std::atol(at));
    }
    say("ready");
    const auto queue = boost::make_shared<DownloadQueueImpl>(store);
    queue->init();

    const std::size_t before = controller->count("noBinaryDataLeft");
    const char* batchSize = std::getenv("DOWNLOAD_BATCH");
    const int perBatch = batchSize ? std::max(1, std::atoi(batchSize)) : 0;
    std::vector<DownloadQueue::QueuedDownload> batch;
    const auto queueBatch = [&] {
        if (queue->queueDownloadsFor(batch, RequestPriority::Normal)) {
            for (const DownloadQueue::QueuedDownload& download : batch) {
                say("queued " + std::to_string(download.id->getValue()));
            }
        }
        batch.clear();
    };
    for (int arg = 5; arg < argc; ++arg) {
        const int id = std::atoi(argv[arg]);
        if (perBatch > 0) {
            batch.push_back({NodeID::makeChannelNodeID(id), "Document " + std::to_string(id)});
            if (static_cast<int>(batch.size()) == perBatch) {
                queueBatch();
            }
            continue;
        }
        const auto node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), "Document " + std::to_string(id));
        node->setNodeType(Node::NODE_TYPE_FILE);
        queue->queueDownloadFor(NodeID::makeChannelNodeID(id), RequestPriority::Normal, node, false);
        say("queued " + std::to_string(id));
    }
    if (!batch.empty()) {
        queueBatch();
    }
    queue->scheduleTick();
    std::int64_t arrived = 0;
    const auto finished = [&] {
        for (const std::int64_t done = queue->getProgress()->getDoneItems(); arrived < done;) {
            say("arrived " + std::to_string(++arrived));
        }
        if (controller->count("noBinaryDataLeft") <= before || queue->getCurrentlyRequestedNodeID()) {
            return false;
        }
        for (int id = 1; id <= count; ++id) {
            if (queue->isQueued(NodeID::makeChannelNodeID(id))) {
                return false;
            }
        }
        return true;
    };
    if (!pumpMainLoopUntil(finished, std::chrono::seconds(120))) {
        std::fprintf(stderr, "queue did not finish\n");
        return 4;
    }
    drainNamedQueues();
    disarmFileOperationCrash();
    reportFiles(*factory, count, "final");
    const auto [records, staged] = reportQueueFolder(queueFolder, false);
    say("records " + std::to_string(records));
    say("staged " + std::to_string(staged));
    say("done");
    // Nothing after the report matters to the test; skip the teardown.
    std::_Exit(0);
}
