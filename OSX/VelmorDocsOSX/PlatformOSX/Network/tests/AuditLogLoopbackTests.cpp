// The audit log end to end: real logins over the platform's transport
// against the loopback device API, entries written through the session,
// the periodic job on the real and on a manual scheduler, batches posted to
// the audit endpoint and its faults, and processes killed between writing
// and sending, with the data folder and its encrypted files on disk.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/tests/TitledNodes.h"
#include "Keldar/InstallID.h"
#include "Keldar/Security/AuditLogQueue.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Ostrum/Task/WorkerThreadPauser.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/AuditLogModel.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <map>
#include <set>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

const std::string kAuditPassword = "Lantern-Quarry-58";
const std::string kAuditUser = "qa.reader";
// The data folder a crash test's parent hands to its child.
const char* const kAuditSharedRoot = "VELMOR_AUDIT_TEST_DATA_HOME";

// The data keys are the same in every process, so a process started after
// another was killed reads what that one wrote.
class AuditFixedKeyList : public FakeKeyList {
public:
    AuditFixedKeyList() : FakeKeyList(true) {}
    Zyr::Crypto::AesKey getKey(Zyr::Crypto::KeyType keyType) override
    {
        if (keyType == Zyr::Crypto::BinaryData || keyType == Zyr::Crypto::SearchIndex
            || keyType == Zyr::Crypto::NodeState) {
            std::uint8_t bytes[Zyr::Crypto::AesKey::SIZE];
            for (std::size_t i = 0; i < sizeof bytes; ++i)
                bytes[i] = static_cast<std::uint8_t>(37 * i + 11 * static_cast<int>(keyType));
            return Zyr::Crypto::AesKey(bytes);
        }
        return FakeKeyList::getKey(keyType);
    }
};

// A crash test's child works in its parent's data folder; it switches
// after the transport's own data folder is set and before the fixture's
// session touches a path.
struct AuditSharedDataRoot {
    AuditSharedDataRoot()
    {
        if (const char* shared = std::getenv(kAuditSharedRoot))
            ::setenv("XDG_DATA_HOME", shared, 1);
    }
};

class AuditLogLoopbackTest : public ::testing::Test, public TransportTest, private AuditSharedDataRoot {
protected:
    AuditLogLoopbackTest()
    {
        Zyr::ChannelContainer::GetChannel("Server")->SetThreshold(Zyr::Channel::DEBUG);
        app.init();
        app.setStoredCredentials(stored);
        app.setKeyList(keyList);
        model.addUser(kAuditUser, kAuditPassword);
        serverPolicy.setMember("allowLocationDataCollection", "true");
        config->saveSecurityPolicy(SecurityPolicy::make(JsonWrapper::make(serverPolicy.policyJson())), "");
        clientConfig->setCurrentServerConfig(config);
        app.setClientConfig(clientConfig);
        // Losing the foreground commits the node index, which this program
        // does not make yet.
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        makers.nodeIndex = [](const DataStorePtr&) { return boost::make_shared<FakeNodeIndex>(); };
        // No syncs of the store's own beside the audit log's requests.
        makers.syncController = {};
        DataStoreImpl::setMakers(makers);
    }

    ~AuditLogLoopbackTest() override
    {
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
        audit.release();
        for (const ServerImplPtr& session : sessions) {
            pumpMainLoopUntil([&] {
                return !session->getMiddlewareTokenController()->isLoggingIn() && !session->getConnectionProbe();
            });
            session->shutdownDatastore();
            session->shutdown();
        }
        drainNamedQueues();
        app.setServer({});
        if (backgrounded)
            app.processDidBecomeForeground();
    }

    // A session on the given scheduler, logged in online with its data
    // store available.
    ServerImplPtr loggedIn(Scheduler& onScheduler)
    {
        const ServerImplPtr session = ServerImpl::make(config, onScheduler);
        sessions.push_back(session);
        app.setServer(session);
        const AuthTokenControllerPtr controller = session->getMiddlewareTokenController();
        controller->getToken()->setCredentials(Credentials(kAuditUser, kAuditPassword));
        controller->tryValidateOnline();
        EXPECT_TRUE(pumpMainLoopUntil([&] { return session->isDataStoreAvailable() && !controller->isLoggingIn(); },
                                      30s));
        sessionIds.insert(controller->getToken()->getSessionID());
        return session;
    }
    ServerImplPtr loggedIn() { return loggedIn(scheduler); }

    boost::filesystem::path auditFolder() const
    {
        return DataPaths::getDataStorePath() / (DeviceApiModel::databaseIdFor(kAuditUser) + "v5") / "AuditLog";
    }
    static std::vector<boost::filesystem::path> filesIn(const boost::filesystem::path& folder)
    {
        std::vector<boost::filesystem::path> files;
        boost::system::error_code error;
        for (boost::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            files.push_back(it->path());
        return files;
    }
    std::vector<boost::filesystem::path> openFiles() const { return filesIn(auditFolder() / "Open"); }
    std::vector<boost::filesystem::path> batchFiles() const { return filesIn(auditFolder() / "Queue"); }

    // The entries the server accepted, parsed.
    std::vector<nlohmann::json> received() const
    {
        std::vector<nlohmann::json> entries;
        for (const std::string& text : audit.entries())
            entries.push_back(nlohmann::json::parse(text));
        return entries;
    }
    // How often the server accepted an entry with this message.
    std::size_t receivedWithMessage(const std::string& message) const
    {
        std::size_t count = 0;
        for (const nlohmann::json& entry : received())
            if (entry.value("actionMessage", "") == message)
                ++count;
        return count;
    }
    bool receivedAll(const std::vector<std::string>& messages) const
    {
        return std::all_of(messages.begin(), messages.end(),
                           [this](const std::string& message) { return receivedWithMessage(message) > 0; });
    }

    static std::vector<std::string> numbered(const std::string& prefix, int count)
    {
        std::vector<std::string> messages;
        for (int i = 0; i < count; ++i)
            messages.push_back(prefix + std::to_string(i));
        return messages;
    }
    static void writeAll(Server& session, const std::vector<std::string>& messages)
    {
        for (const std::string& message : messages)
            session.writeAuditLogEntry(AuditLog::Search, message, {}, {});
    }

    // Backgrounded as the application records it, with the queues and
    // workers running again so the test can go on driving them.
    void enterBackground()
    {
        app.processDidLoseForeground();
        ASSERT_TRUE(app.isBackgrounded());
        backgrounded = true;
        WorkQueue::sharedInstance().resumeMainThreadWork();
        WorkerThreadPauser::sharedPauser()->unpauseWorkers();
    }

    // Every text the run left: log lines, the entries the server has, and
    // the audit files on disk, decrypted.
    std::vector<std::string> everythingWritten() const
    {
        std::vector<std::string> texts;
        for (const CapturedCoreLine& line : log.lines())
            texts.push_back(line.line);
        for (const std::string& entry : audit.entries())
            texts.push_back(entry);
        for (const auto& file : openFiles())
            texts.push_back(LocalStorage().openRead(file, Zyr::Crypto::KeyType::NodeState)->readToString());
        for (const auto& file : batchFiles())
            texts.push_back(LocalStorage().openRead(file, Zyr::Crypto::KeyType::Default)->readToString());
        return texts;
    }
    void expectNoSecrets() const
    {
        const std::string deviceKey = model.deviceKeyFor(kAuditUser, InstallID::sharedInstance().getDevicePart());
        for (const std::string& text : everythingWritten()) {
            EXPECT_EQ(text.find(kAuditPassword), std::string::npos) << text;
            EXPECT_EQ(text.find(deviceKey), std::string::npos) << text;
            for (const std::string& id : sessionIds) {
                if (!id.empty()) {
                    EXPECT_EQ(text.find(id), std::string::npos) << text;
                }
            }
        }
    }

    CoreLogCapture log;
    TestApplication& app = TestApplication::instance();
    DeviceApiModel model{server};
    AuditLogModel audit{server, model};
    SecurityPolicyModel serverPolicy{server, model};
    ManualScheduler scheduler;
    boost::shared_ptr<InMemoryStoredCredentials> stored = boost::make_shared<InMemoryStoredCredentials>();
    boost::shared_ptr<AuditFixedKeyList> keyList = boost::make_shared<AuditFixedKeyList>();
    boost::shared_ptr<FakeClientConfig> clientConfig = boost::make_shared<FakeClientConfig>();
    ServerConfigPtr config = ServerConfig::make(ServerAddress::make(server.url()));
    std::vector<ServerImplPtr> sessions;
    std::set<std::string> sessionIds;
    bool backgrounded = false;
};

TEST_F(AuditLogLoopbackTest, AnOpenInReachesTheServerOnTheRealSchedulerWithItsLocation)
{
    static_cast<TestGeolocation&>(Geolocation::sharedInstance()).setFix({48.8566, 2.3522, 10.0});
    const ServerImplPtr session = loggedIn(Scheduler::sharedInstance());
    ASSERT_TRUE(session->isDataStoreAvailable());
    const auto nodes = boost::make_shared<TitledNodes>();
    nodes->add(NodeIDConcreteType<NodeIDTypes::BrowseChannelNode_type>(512), "Q3 plan.pdf");
    NodeFactory::sharedPtr()->registerNodeSourceFor(nodes.get(), NodeClasses::BrowseChannelNode);

    const auto openIn = [this] {
        for (const nlohmann::json& entry : received())
            if (entry.value("actionType", "") == "file_open_in")
                return entry;
        return nlohmann::json();
    };
    NodeIDConcreteType<NodeIDTypes::BrowseChannelNode_type>(512).wasViewed(NodeViewedAction::OpenIn, "");
    // No call from the test: the job's next run sends it.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !openIn().is_null(); }, 40s));
    const nlohmann::json entry = openIn();
    EXPECT_EQ(entry.size(), 7u) << entry.dump();
    EXPECT_EQ(entry.at("channelNode"), 512);
    EXPECT_EQ(entry.at("channelNodeTitle"), "Q3 plan.pdf");
    EXPECT_EQ(entry.at("latitude").get<double>(), 48.8566);
    EXPECT_EQ(entry.at("longitude").get<double>(), 2.3521999999999998);
    EXPECT_EQ(entry.at("actionMessage"), "");
    EXPECT_TRUE(entry.at("timestamp").is_number_integer());
    NodeFactory::sharedPtr()->unregister(boost::shared_ptr<Zyr::Component>(nodes));
    static_cast<TestGeolocation&>(Geolocation::sharedInstance()).setFix({});
}

TEST_F(AuditLogLoopbackTest, AfterTheServerTurnsAuditLoggingOffNewEntriesMakeNoFile)
{
    const ServerImplPtr session = loggedIn();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return config->getSecurityPolicyEtag() == serverPolicy.etag(); }, 30s));
    serverPolicy.setMember("allowAuditLogging", "false");
    // A refresh asked while the login's own fetch is still closing gets
    // that fetch back: ask again until the new policy is in.
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            if (config->getSecurityPolicyEtag() == serverPolicy.etag())
                return true;
            session->sendAuditLogsAndUpdateSecurityPolicies();
            return false;
        },
        30s));
    ASSERT_FALSE(session->getSecurityPolicy()->getAllowAuditLogging());
    ASSERT_TRUE(openFiles().empty()); // the refresh's run closed the login's log

    writeAll(*session, {"not audited"});
    NodeIDConcreteType<NodeIDTypes::Library_type>(7).wasViewed(NodeViewedAction::View, "");
    EXPECT_TRUE(openFiles().empty());
    session->sendAuditLogsAndUpdateSecurityPolicies();
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(receivedWithMessage("not audited"), 0u);
}

TEST_F(AuditLogLoopbackTest, AFailedOrUnansweredPostKeepsTheBatchForALaterRun)
{
    const ServerImplPtr session = loggedIn();
    const std::vector<std::string> messages = numbered("kept ", 3);
    writeAll(*session, messages);
    const AuditLogQueuePtr queue = session->getDataStore()->getAuditLogQueue();

    struct Step {
        const char* name;
        AuditLogModel::Fault fault;
    };
    for (const Step& step : {Step{"500", AuditLogModel::Fault::ServerError},
                             Step{"closed without answer", AuditLogModel::Fault::CloseWithoutAnswer}}) {
        SCOPED_TRACE(step.name);
        audit.setFault(step.fault);
        const int before = audit.posts();
        session->sendAuditLogsAndUpdateSecurityPolicies();
        // The previous post may still be closing; the queue sends again
        // once it has.
        ASSERT_TRUE(pumpMainLoopUntil(
            [&] {
                queue->sendQueue();
                return audit.posts() > before;
            },
            30s));
        ASSERT_TRUE(drainNamedQueues());
        EXPECT_EQ(batchFiles().size(), 1u);
        EXPECT_TRUE(audit.entries().empty());
    }
    expectNoSecrets();

    audit.setFault(AuditLogModel::Fault::None);
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] {
            queue->sendQueue();
            return receivedAll(messages);
        },
        30s));
    for (const std::string& message : messages)
        EXPECT_EQ(receivedWithMessage(message), 1u) << message;
    ASSERT_TRUE(pumpMainLoopUntil([&] { return batchFiles().empty(); }, 10s));
}

TEST_F(AuditLogLoopbackTest, InTheBackgroundARunRightAfterARunDoesNothingButANewSessionsFirstRunWorks)
{
    const ServerImplPtr first = loggedIn();
    ASSERT_NO_FATAL_FAILURE(enterBackground());
    writeAll(*first, {"waiting"});
    ASSERT_EQ(openFiles().size(), 1u);
    const std::vector<boost::filesystem::path> batchesBefore = batchFiles();

    first->sendAuditLogsAndUpdateSecurityPolicies();
    EXPECT_EQ(openFiles().size(), 1u);
    EXPECT_EQ(batchFiles(), batchesBefore);
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(receivedWithMessage("waiting"), 0u);

    // A new session: its first run is due however recent the other's was.
    first->shutdownDatastore();
    const ServerImplPtr second = loggedIn();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return receivedWithMessage("waiting") == 1; }, 30s));
    writeAll(*second, {"later"});
    second->sendAuditLogsAndUpdateSecurityPolicies();
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_FALSE(openFiles().empty());
    EXPECT_EQ(receivedWithMessage("later"), 0u);
}

TEST_F(AuditLogLoopbackTest, WithoutAnOnlineSessionRunsCycleNothing)
{
    const ServerImplPtr session = loggedIn();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return batchFiles().empty(); }, 30s));
    session->getMiddlewareTokenController()->getToken()->clearOnlineSession();
    writeAll(*session, {"offline"});
    const auto open = openFiles();
    ASSERT_EQ(open.size(), 1u);

    session->sendAuditLogsAndUpdateSecurityPolicies();
    scheduler.advance(31s); // the re-armed run, on the worker pool
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(openFiles(), open);
    EXPECT_TRUE(batchFiles().empty());
    EXPECT_EQ(receivedWithMessage("offline"), 0u);
}

// The death tests run their child from the start of the test (threadsafe
// style); the child works in the parent's data folder and its own loopback
// server, and ends itself as a crash would.
class AuditLogCrashTest : public AuditLogLoopbackTest {
protected:
    static void shareDataFolderWithTheChild()
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (!std::getenv(kAuditSharedRoot))
            ::setenv(kAuditSharedRoot, std::getenv("XDG_DATA_HOME"), 1);
    }
};

TEST_F(AuditLogCrashTest, EntriesWrittenBeforeAKillReachTheServerAfterTheNextLogin)
{
    shareDataFolderWithTheChild();
    const std::vector<std::string> messages = numbered("before the kill ", 25);
    EXPECT_EXIT(
        {
            const ServerImplPtr session = loggedIn();
            writeAll(*session, messages);
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    ::unsetenv(kAuditSharedRoot);
    ASSERT_EQ(openFiles().size(), 1u);

    loggedIn(); // a new store over the same folders
    ASSERT_TRUE(pumpMainLoopUntil([&] { return receivedAll(messages); }, 30s));
    for (const std::string& message : messages)
        EXPECT_EQ(receivedWithMessage(message), 1u) << message;
}

TEST_F(AuditLogCrashTest, ABatchKilledWhileTheServerHoldsItsReplyIsSentAfterTheNextLogin)
{
    shareDataFolderWithTheChild();
    const std::vector<std::string> messages = numbered("in flight ", 25);
    EXPECT_EXIT(
        {
            const ServerImplPtr session = loggedIn();
            writeAll(*session, messages);
            audit.hold();
            session->sendAuditLogsAndUpdateSecurityPolicies();
            waitUntil([&] { return audit.waitingHeld(); }, 30s);
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    ::unsetenv(kAuditSharedRoot);
    ASSERT_EQ(batchFiles().size(), 1u);

    loggedIn();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return receivedAll(messages); }, 30s));
    for (const std::string& message : messages)
        EXPECT_EQ(receivedWithMessage(message), 1u) << message;
    expectNoSecrets();
}

} // namespace
