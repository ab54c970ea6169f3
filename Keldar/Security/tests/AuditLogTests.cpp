// The audit log and its queue over real files: the entries as the server
// reads them, the encrypted open file, cycling into batches, leftovers of an
// earlier run, and writers racing a cycle.

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Security/AuditLog.h"
#include "Keldar/Security/AuditLogQueueImpl.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/tests/TestApplication.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <numeric>
#include <set>
#include <thread>

namespace {

using namespace VelmorTest;

const Time::UTCTimePoint kAuditTime{std::chrono::milliseconds(1765000000123)};

// Titled nodes for the identities it knows; nothing for the others.
class AuditTitleSource : public NodeSource, public Zyr::Component {
public:
    NodePtr getNode(const NodeID& id) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = titles_.find(id.toString());
        return found == titles_.end() ? NodePtr() : boost::make_shared<Node>(id, found->second);
    }
    void add(const NodeIDPtr& id, const std::string& title)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        titles_[id->toString()] = title;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> titles_;
};

// A data store whose audit queue is the test's.
class AuditTestStore : public FakeDataStore {
public:
    boost::shared_ptr<AuditLogQueue> getAuditLogQueue() override { return queue; }
    boost::shared_ptr<AuditLogQueue> queue;
};

SecurityPolicyPtr auditTestPolicy(bool location)
{
    return SecurityPolicy::make(JsonWrapper::make(std::string(R"({"allowDeviceEncryption": true, )")
                                                  + R"("allowAuditLogging": true, "allowLocationDataCollection": )"
                                                  + (location ? "true" : "false") + "}"));
}

class AuditLogTest : public ::testing::Test {
protected:
    AuditLogTest()
    {
        app.setKeyList(boost::make_shared<FakeKeyList>(true));
        server->securityPolicy = auditTestPolicy(true);
        app.setServer(server);
        store->basePath = folder.path();
        store->server = server;
        const auto factory = boost::make_shared<NodeFactory>();
        for (const NodeClass& nodeClass : {NodeClasses::ChannelNode, NodeClasses::Library})
            factory->registerNodeSourceFor(titles.get(), nodeClass);
        NodeFactory::setSharedInstance(factory);
        // Made here, on the test's thread, before any writer thread asks.
        Geolocation::sharedInstance();
        makeQueue();
    }
    ~AuditLogTest() override
    {
        store->queue.reset();
        queue.reset();
        app.setServer({});
        app.setKeyList({});
        static_cast<TestGeolocation&>(Geolocation::sharedInstance()).setFix({});
    }

    void makeQueue()
    {
        queue = boost::make_shared<AuditLogQueueImpl>(store);
        store->queue = queue;
    }

    boost::filesystem::path openFolder() const { return folder / "AuditLog" / "Open"; }
    boost::filesystem::path queueFolder() const { return folder / "AuditLog" / "Queue"; }

    static std::vector<boost::filesystem::path> filesIn(const boost::filesystem::path& dir)
    {
        std::vector<boost::filesystem::path> files;
        for (boost::filesystem::directory_iterator it(dir), end; it != end; ++it)
            files.push_back(it->path());
        return files;
    }

    // Every batch in the queue folder, decrypted and parsed.
    std::vector<nlohmann::json> batches() const
    {
        std::vector<nlohmann::json> found;
        for (const auto& file : filesIn(queueFolder()))
            found.push_back(nlohmann::json::parse(
                LocalStorage().openRead(file, Zyr::Crypto::KeyType::Default)->readToString()));
        return found;
    }

    // The single entry of the single batch after a cycle.
    nlohmann::json cycledOnlyEntry()
    {
        queue->cycleLog();
        const auto all = batches();
        EXPECT_EQ(all.size(), 1u);
        if (all.size() != 1 || all[0].at("auditLogs").size() != 1)
            return {};
        return all[0].at("auditLogs")[0];
    }

    TestApplication& app = TestApplication::instance();
    TempDir folder;
    boost::shared_ptr<TestServer> server = boost::make_shared<TestServer>();
    boost::shared_ptr<AuditTestStore> store = boost::make_shared<AuditTestStore>();
    boost::shared_ptr<AuditTitleSource> titles = boost::make_shared<AuditTitleSource>();
    boost::shared_ptr<AuditLogQueueImpl> queue;
};

TEST(AuditLogActionTypes, WireNames)
{
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "file_view"},       {2, "file_email"},         {3, "file_open_in"},
        {4, "login"},           {5, "suspend"},            {6, "resume"},
        {7, "launch"},          {8, "library_open"},       {9, "folder_open"},
        {10, "search"},         {11, "documentCreatedInLibrary"}, {12, "documentUpdatedInLibrary"},
        {13, "documentMovedIntoLibrary"}, {14, "file_email_warn"}, {15, "file_open_in_warn"},
        {16, "form_new"},       {17, "form_discard"},      {18, "form_submit"},
        {19, "form_open_submitted"}, {20, "form_reassigned"},
        {0, ""},                {21, ""},                  {99, ""},
        {-1, ""},
    };
    for (const auto& [value, name] : cases)
        EXPECT_EQ(AuditLog::wireName(static_cast<AuditLog::ActionType>(value)), name) << value;
    EXPECT_EQ(AuditLog::actionTypeStrings.size(), 20u);
}

TEST_F(AuditLogTest, EntriesCarryExactlyTheMembersTheirNodesCall)
{
    static_cast<TestGeolocation&>(Geolocation::sharedInstance()).setFix({48.8566, 2.3522, 5.0});
    const NodeIDPtr channel = NodeIDConcreteType<NodeIDTypes::ChannelNode_type>(512).clone();
    const NodeIDPtr unknownChannel = NodeID::makeChannelNodeID(513);
    const NodeIDPtr library = NodeID::makeLibraryNodeID(77);
    titles->add(channel, "Q3 plan.pdf");
    titles->add(library, "Board papers");

    struct Case {
        const char* name;
        AuditLog::ActionType type;
        NodeIDPtr channel;
        NodeIDPtr library;
        nlohmann::json extra; // beyond the five members every entry has
    };
    const std::vector<Case> cases = {
        {"no nodes", AuditLog::Search, {}, {}, nlohmann::json::object()},
        {"channel node", AuditLog::FileOpenIn, channel, {},
         {{"channelNode", 512}, {"channelNodeTitle", "Q3 plan.pdf"}}},
        {"unresolved channel node", AuditLog::FileView, unknownChannel, {},
         {{"channelNode", 513}, {"channelNodeTitle", ""}}},
        {"library", AuditLog::LibraryOpen, {}, library, {{"library", 77}, {"libraryTitle", "Board papers"}}},
        {"both", AuditLog::FileView, channel, library,
         {{"channelNode", 512}, {"channelNodeTitle", "Q3 plan.pdf"}, {"library", 77},
          {"libraryTitle", "Board papers"}}},
        {"unknown type", static_cast<AuditLog::ActionType>(21), {}, {}, nlohmann::json::object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boost::filesystem::remove_all(queueFolder());
        boost::filesystem::create_directories(queueFolder());
        queue->getCurrentLog()->log(kAuditTime, c.type, "said \"it\" \xC3\xA9", c.channel, c.library);
        nlohmann::json expected = {
            {"actionMessage", "said \"it\" \xC3\xA9"},
            {"actionType", AuditLog::wireName(c.type)},
            {"latitude", 48.8566},
            {"longitude", 2.3521999999999998},
            {"timestamp", 1765000000123},
        };
        expected.update(c.extra);
        EXPECT_EQ(cycledOnlyEntry(), expected);
    }
}

TEST_F(AuditLogTest, LocationIsZeroWhenThePolicyForbidsCollectingIt)
{
    static_cast<TestGeolocation&>(Geolocation::sharedInstance()).setFix({48.8566, 2.3522, 5.0});
    server->securityPolicy = auditTestPolicy(false);
    queue->getCurrentLog()->log(kAuditTime, AuditLog::Login, "", {}, {});
    const nlohmann::json entry = cycledOnlyEntry();
    EXPECT_EQ(entry.at("latitude"), 0.0);
    EXPECT_EQ(entry.at("longitude"), 0.0);
    EXPECT_TRUE(entry.at("latitude").is_number_float());
}

TEST_F(AuditLogTest, TheOpenFileIsEncryptedAndHoldsOneRenderedEntryPerLineFeed)
{
    const AuditLogPtr log = queue->getCurrentLog();
    ASSERT_EQ(filesIn(openFolder()), std::vector<boost::filesystem::path>{log->getPath()});
    log->log(kAuditTime, AuditLog::Search, "first", {}, {});
    log->log(kAuditTime, AuditLog::Search, "second", {}, {});

    const std::string raw = readFile(log->getPath());
    EXPECT_EQ(raw.find("first"), std::string::npos);
    const std::string text = LocalStorage().openRead(log->getPath(), Zyr::Crypto::KeyType::NodeState)->readToString();
    const std::string one = "{\n    \"actionMessage\": \"first\",\n    \"actionType\": \"search\",\n"
                            "    \"latitude\": 0.0,\n    \"longitude\": 0.0,\n    \"timestamp\": 1765000000123\n}\n";
    ASSERT_GE(text.size(), one.size());
    EXPECT_EQ(text.substr(0, one.size()), one);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * 7);

    queue->cycleLog();
    EXPECT_TRUE(filesIn(openFolder()).empty());
    const auto all = batches();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all[0].at("auditLogs").size(), 2u);
    EXPECT_EQ(all[0]["auditLogs"][0]["actionMessage"], "first");
    EXPECT_EQ(all[0]["auditLogs"][1]["actionMessage"], "second");
    EXPECT_EQ(filesIn(queueFolder())[0].filename(), log->getPath().filename());

    // The next entry starts a new file.
    queue->getCurrentLog()->log(kAuditTime, AuditLog::Search, "third", {}, {});
    const auto open = filesIn(openFolder());
    ASSERT_EQ(open.size(), 1u);
    EXPECT_NE(open[0], log->getPath());
}

TEST_F(AuditLogTest, CyclingWithoutEntriesLeavesNothing)
{
    queue->cycleLog(); // nothing current
    EXPECT_TRUE(filesIn(openFolder()).empty());
    const AuditLogPtr log = queue->getCurrentLog();
    EXPECT_EQ(queue->getCurrentLog(), log);
    queue->cycleLog();
    queue->cycleLog();
    EXPECT_TRUE(filesIn(openFolder()).empty());
    EXPECT_TRUE(filesIn(queueFolder()).empty());
    EXPECT_NE(queue->getCurrentLog(), log);
}

// The writer took the log before the cycle and writes after it: the entry
// goes to the log that is current now.
TEST_F(AuditLogTest, AnEntryForALogCycledMeanwhileGoesToTheCurrentLog)
{
    CoreLogCapture capture;
    const AuditLogPtr taken = queue->getCurrentLog();
    taken->log(kAuditTime, AuditLog::Search, "before", {}, {});
    queue->cycleLog();
    taken->log(kAuditTime, AuditLog::Search, "after", {}, {});
    taken->enqueue(); // a second close changes nothing

    const AuditLogPtr current = queue->getCurrentLog();
    EXPECT_NE(current, taken);
    queue->cycleLog();
    std::multiset<std::string> messages;
    for (const auto& batch : batches())
        for (const auto& entry : batch.at("auditLogs"))
            messages.insert(entry.at("actionMessage").get<std::string>());
    EXPECT_EQ(messages, (std::multiset<std::string>{"before", "after"}));
    EXPECT_TRUE(capture.onChannel("ASSERT_FAILED").empty());
}

TEST_F(AuditLogTest, OneWriterAndACyclerRacingLoseNoEntry)
{
    CoreLogCapture capture;
    constexpr int kEntries = 2000;
    std::atomic<int> written{0};
    std::atomic<bool> done{false};
    std::thread cycler([&] {
        int seen = 0;
        while (!done.load()) {
            queue->cycleLog();
            // A cycle every few entries, while the writer is in the middle
            // of them.
            while (!done.load() && written.load() < seen + 5)
                std::this_thread::yield();
            seen = written.load();
        }
    });
    for (int i = 0; i < kEntries; ++i) {
        queue->getCurrentLog()->log(kAuditTime, AuditLog::Search, std::to_string(i), {}, {});
        ++written;
    }
    done = true;
    cycler.join();
    queue->cycleLog();

    std::vector<int> seen;
    std::size_t batchCount = 0;
    for (const auto& batch : batches()) {
        ++batchCount;
        for (const auto& entry : batch.at("auditLogs"))
            seen.push_back(std::stoi(entry.at("actionMessage").get<std::string>()));
    }
    std::sort(seen.begin(), seen.end());
    std::vector<int> all(kEntries);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(seen, all);
    EXPECT_GT(batchCount, 1u);
    EXPECT_TRUE(filesIn(openFolder()).empty());
    EXPECT_TRUE(capture.matching("logFile != nullptr").empty());
}

// Two writers that find no current log both make one; one log wins and no
// file stays behind in the open folder.
TEST_F(AuditLogTest, WritersStartingTogetherShareOneLog)
{
    constexpr int kWriters = 4;
    std::atomic<int> ready{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            ++ready;
            while (ready.load() < kWriters)
                std::this_thread::yield();
            queue->getCurrentLog()->log(kAuditTime, AuditLog::Search, std::to_string(w), {}, {});
        });
    }
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(filesIn(openFolder()).size(), 1u);
    queue->cycleLog();
    const auto all = batches();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].at("auditLogs").size(), static_cast<std::size_t>(kWriters));
}

TEST_F(AuditLogTest, EntriesLeftOpenByAnEarlierRunBecomeABatchWhenTheQueueIsMadeAgain)
{
    queue->getCurrentLog()->log(kAuditTime, AuditLog::Search, "kept", {}, {});
    queue->shutdown();
    store->queue.reset();
    queue.reset();
    ASSERT_EQ(filesIn(openFolder()).size(), 1u);
    EXPECT_TRUE(filesIn(queueFolder()).empty());

    makeQueue();
    EXPECT_TRUE(filesIn(openFolder()).empty());
    const auto all = batches();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["auditLogs"][0]["actionMessage"], "kept");
    EXPECT_FALSE(queue->empty());
}

TEST_F(AuditLogTest, BatchesGoToTheAuditPathOfTheStoresServer)
{
    const RequestPtr request = queue->makeRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(server->testFactory()->paths(), std::vector<std::string>{"/device/auditLogs/logs"});
    store->server.reset();
    EXPECT_FALSE(queue->makeRequest());
}

TEST_F(AuditLogTest, AnOpenFolderThatCannotTakeAFileMakesNoCurrentLog)
{
    boost::filesystem::remove_all(openFolder());
    writeFile(openFolder(), "not a folder");
    EXPECT_THROW(queue->getCurrentLog(), LocalStorage::FileOpenError);
    boost::filesystem::remove(openFolder());
    boost::filesystem::create_directories(openFolder());
    EXPECT_TRUE(queue->getCurrentLog());
}

} // namespace
