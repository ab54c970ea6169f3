// Logging in end to end and what follows it: the data store that the login
// reply names, the events of a login in their order, the offline login over
// the same store, the logout, and the automatic wipe, in process with a
// recording wipe and in a child process with the real one. Real transport
// against the loopback device-API server, keys and configuration in the
// scratch data folder, wipe checks on a manual scheduler.

#include "Keldar/ClientConfig.h"
#include "Keldar/Generated/ServerModel/UserDTO.h"
#include "Keldar/ServerPreferences.h"
#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/InstallID.h"
#include "Keldar/LocalisedString.h"
#include "Keldar/LoginState.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/KeyListImpl.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/Keychain.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/StoredCredentialsIOS.h"
#include "TestSupport/Keyring/PrivateKeyringSession.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/Debug/LogFileManager.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "Keldar/Data/DeviceInfo.h"
#include "Keldar/Data/Node.h"
#include "TestSupport/Loopback/AuditLogModel.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/filesystem/operations.hpp>
#include <boost/pointer_cast.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

const std::string kStoreUser = "qa.reader";
const std::string kStorePassword = "Quill-Harbour-52";
const char* const kWipeRootVariable = "VELMOR_LOGIN_WIPE_TEST_ROOT";

std::string storeTestPolicyText(std::int64_t requiredCheckinDays, bool allowOfflineLogin = true)
{
    return R"({"ServerPolicy": true, "allowCachedCredentials": true, "allowDeviceEncryption": true, )"
           R"("allowAuditLogging": true, )"
           R"("allowOfflineLogin": )"
           + std::string(allowOfflineLogin ? "true" : "false") + R"(, "requiredCheckinTime": )"
           + std::to_string(requiredCheckinDays) + "}";
}

std::int64_t minutesAgoMillis(std::int64_t minutes)
{
    return Time::toInt64Millis(Time::currentUTCTime() - std::chrono::minutes(minutes));
}

// Appends every log line to a file at once, so the lines of a process that
// ends without returning can be read by its parent.
class AppendingLogFileManager : public LogFileManager {
public:
    explicit AppendingLogFileManager(fs::path file) : file_(std::move(file)) {}
    void log(const std::string& line) override
    {
        std::ofstream out(file_.string(), std::ios::app);
        out << line << '\n';
    }
    void init(const fs::path&) override {}
    void shutdown(bool) override {}
    std::vector<fs::path> flushCurrentFileAndGetPendingUploads() override { return {}; }
    void onFileSucceededUpload(const fs::path&) override {}
    std::string onCrash() override { return {}; }
    void onBackground() override {}
    void onResumeFromBackground() override {}
    std::string getMostRecentLogLines() override { return {}; }

private:
    const fs::path file_;
};

class ServerLoginStoreTest : public ::testing::Test, public TransportTest {
protected:
    ServerLoginStoreTest()
    {
        for (const char* channel : {"Server", "AuthTokenController", "DataStore"})
            Zyr::ChannelContainer::GetChannel(channel)->SetThreshold(Zyr::Channel::DEBUG);
        EventBus::sharedInstance().subscribe([this](const EventPtr&) { ++cameOnline; }, handlers.nextHandlerId(),
                                             typeid(ServerStatus::CameOnline));
        // The logins' stores run no syncs: a sync's requests would refresh
        // the times the login and wipe checks read.
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        makers.syncController = {};
        DataStoreImpl::setMakers(makers);
    }

    void SetUp() override { prepare(boost::make_shared<InMemoryStoredCredentials>()); }

    // Without a fresh configuration the one on disk stays as it is.
    void prepare(const StoredCredentialsPtr& credentials, bool freshConfig = true)
    {
        app.init();
        stored = credentials;
        app.setStoredCredentials(stored);
        app.setKeyList(keyList);
        model.addUser(kStoreUser, kStorePassword);
        policies.setPolicy(storeTestPolicyText(3));
        if (!freshConfig)
            return;
        config->saveSecurityPolicy(policy(3), "");
        clientConfig->setCurrentServerConfig(config);
        app.setClientConfig(clientConfig);
    }

    ~ServerLoginStoreTest() override
    {
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
        for (const ServerImplPtr& each : sessions) {
            pumpMainLoopUntil([&] { return !each->getMiddlewareTokenController()->isLoggingIn(); });
            each->shutdownDatastore();
            each->shutdown();
        }
        drainNamedQueues();
        handlers.unsubscribeAll();
    }

    static SecurityPolicyPtr policy(std::int64_t requiredCheckinDays, bool allowOfflineLogin = true)
    {
        return SecurityPolicy::make(JsonWrapper::make(storeTestPolicyText(requiredCheckinDays, allowOfflineLogin)));
    }

    // A new session for the configuration, current in the application, as
    // a login makes one.
    ServerImplPtr makeSession()
    {
        session = ServerImpl::make(config, scheduler);
        sessions.push_back(session);
        app.setServer(session);
        return session;
    }

    AuthTokenControllerPtr controller() const { return session->getMiddlewareTokenController(); }

    // Logs in online and waits until the session has reported the outcome.
    void login()
    {
        const std::size_t before = loginEvents().size();
        controller()->getToken()->setCredentials(Credentials(kStoreUser, kStorePassword));
        controller()->tryValidateOnline();
        ASSERT_TRUE(pumpMainLoopUntil([&] { return loginEvents().size() > before; }, 30s));
        ASSERT_TRUE(pumpMainLoopUntil([&] { return !controller()->isLoggingIn(); }, 30s));
        // The policy fetch the login started has been answered and saved (a
        // later fetch answers 304).
        if (!lastFailure()) {
            ASSERT_TRUE(waitUntil(
                [&] {
                    const ServerConfigPtr saved = savedConfig();
                    return saved && saved->getSecurityPolicyEtag() == policies.etag();
                },
                30s));
        }
        if (const std::string id = controller()->getToken()->getSessionID(); !id.empty())
            sessionIds.push_back(id);
    }

    bool offlineLogin()
    {
        controller()->getToken()->setCredentials(Credentials(kStoreUser, kStorePassword));
        return session->tryOfflineLogin();
    }

    // The login events and data-store announcements, in the order the
    // session handed them to the application.
    std::vector<std::string> loginEvents() const
    {
        std::vector<std::string> names;
        for (const EventPtr& event : app.processedEvents()) {
            if (boost::dynamic_pointer_cast<LoginStatus::LoginFailure>(event))
                names.push_back("LoginFailure");
            else if (boost::dynamic_pointer_cast<LoginStatus::LoginSuccess>(event))
                names.push_back("LoginSuccess");
            else if (boost::dynamic_pointer_cast<ServerStatus::DataStoreAvailable>(event))
                names.push_back("DataStoreAvailable");
        }
        return names;
    }
    boost::shared_ptr<LoginStatus::LoginFailure> lastFailure() const
    {
        boost::shared_ptr<LoginStatus::LoginFailure> found;
        for (const EventPtr& event : app.processedEvents())
            if (auto failure = boost::dynamic_pointer_cast<LoginStatus::LoginFailure>(event))
                found = failure;
        return found;
    }

    // The index of the first captured line whose message holds the text.
    std::optional<std::size_t> lineIndex(const std::string& text) const
    {
        const auto lines = log.lines();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].message.find(text) != std::string::npos)
                return i;
        return std::nullopt;
    }

    // The action messages of the audit entries the server accepted, in
    // order.
    std::vector<std::string> auditMessages() const
    {
        std::vector<std::string> messages;
        for (const std::string& text : audit.entries()) {
            const nlohmann::json entry = nlohmann::json::parse(text);
            EXPECT_EQ(entry.value("actionType", ""), "login") << text;
            messages.push_back(entry.value("actionMessage", ""));
        }
        return messages;
    }
    static std::string loginMessage(const char* how)
    {
        return "User " + kStoreUser + " logged into VelmorDocs (" + how + ") on device "
               + DeviceInfo::sharedInstance().getName();
    }
    // Runs the session's 30-second jobs once (the audit sending and the
    // wipe check) and waits until both have armed their next run.
    void runPeriodicJobs()
    {
        EXPECT_TRUE(drainNamedQueues());
        const std::size_t wakeUps = scheduler.wakeUps().size();
        scheduler.advance(30s);
        EXPECT_TRUE(waitUntil([&] { return scheduler.wakeUps().size() > wakeUps; }));
        EXPECT_TRUE(drainNamedQueues());
    }

    // With the store gone: runs both 30-second jobs until each has logged
    // its end, then a minute more, so a job that armed itself again would
    // run and show.
    void runJobsThatFindNoStore(const CoreLogCapture& log)
    {
        scheduler.advance(30s);
        ASSERT_TRUE(waitUntil([&] {
            return !log.matching("-- aborting check for autowipe.").empty()
                   && !log.matching("-- aborting send of audit logs.").empty();
        }));
        EXPECT_TRUE(drainNamedQueues());
        scheduler.advance(60s);
        EXPECT_TRUE(drainNamedQueues());
    }

    static std::string databaseId() { return DeviceApiModel::databaseIdFor(kStoreUser); }
    static fs::path storeFolder() { return DataPaths::getDataStorePath() / (databaseId() + "v5"); }

    // The configuration as the next run reads it from disk.
    ServerConfigPtr savedConfig() const
    {
        const ClientConfigPtr onDisk = ClientConfig::load();
        return onDisk ? onDisk->getServerConfig(server.url()) : ServerConfigPtr();
    }

    // Logs in online, then out: the credentials and keys are stored, the
    // store folder exists and the session's wipe chain has ended.
    void loginOnceAndLogOut()
    {
        makeSession();
        login();
        ASSERT_TRUE(session->isDataStoreAvailable());
        logOut();
        // The ended chain's check runs once more and stops.
        scheduler.advance(30s);
        ASSERT_TRUE(waitUntil([&] { return !log.matching("-- aborting check for autowipe.").empty(); }));
    }

    // Ends the session and waits until the logout's exchange is over and
    // what it posted has run. The session does not wait for the logout: an
    // answer that comes back before endSession restarts the work queues has
    // its close dropped with their queued tasks, so the close (a sighting of
    // the server) may never come; but none may come later either. No
    // transfer running says nothing until the server has the logout: before
    // that the exchange may not have started yet.
    void logOut()
    {
        EXPECT_TRUE(drainNamedQueues());
        const std::size_t logoutsBefore = requestsTo("GET", DeviceApiModel::LogoutPath).size();
        const RequestPtr logout = session->endSession();
        ASSERT_TRUE(logout);
        ASSERT_TRUE(pumpMainLoopUntil(
            [&] {
                return logout->getStatus() >= Request::goodClosed
                       || (requestsTo("GET", DeviceApiModel::LogoutPath).size() > logoutsBefore
                           && TransferRegistry::sharedInstance().runningTransfers() == 0);
            },
            30s));
        EXPECT_TRUE(drainNamedQueues());
        EXPECT_EQ(requestsTo("GET", DeviceApiModel::LogoutPath).size(), logoutsBefore + 1);
    }

    // Neither a session id nor the password nor the device key in any line.
    void expectNoSecretsLogged()
    {
        EXPECT_TRUE(drainNamedQueues());
        const std::string deviceKey = model.deviceKeyFor(kStoreUser, InstallID::sharedInstance().getDevicePart());
        for (const CapturedCoreLine& line : log.lines()) {
            EXPECT_EQ(line.line.find(kStorePassword), std::string::npos) << line.line;
            EXPECT_EQ(line.line.find(deviceKey), std::string::npos) << line.line;
            for (const std::string& id : sessionIds)
                EXPECT_EQ(line.line.find(id), std::string::npos) << line.line;
        }
        for (const std::string& entry : audit.entries()) {
            EXPECT_EQ(entry.find(kStorePassword), std::string::npos) << entry;
            EXPECT_EQ(entry.find(deviceKey), std::string::npos) << entry;
            for (const std::string& id : sessionIds)
                EXPECT_EQ(entry.find(id), std::string::npos) << entry;
        }
    }

    CoreLogCapture log;
    TestApplication& app = TestApplication::instance();
    DeviceApiModel model{server};
    AuditLogModel audit{server, model};
    SecurityPolicyModel policies{server, model};
    ManualScheduler scheduler;
    HasEventHandlers handlers;
    std::atomic<int> cameOnline{0};
    StoredCredentialsPtr stored;
    boost::shared_ptr<KeyListImpl> keyList = boost::make_shared<KeyListImpl>();
    boost::shared_ptr<FakeClientConfig> clientConfig = boost::make_shared<FakeClientConfig>();
    ServerConfigPtr config = ServerConfig::make(ServerAddress::make(server.url()));
    ServerImplPtr session;
    std::vector<ServerImplPtr> sessions;
    std::vector<std::string> sessionIds;
};

TEST_F(ServerLoginStoreTest, ALoginMakesTheStoreTheReplyNamesAndASecondReplyOnlyReportsSuccess)
{
    makeSession();
    login();

    EXPECT_EQ(loginEvents(), (std::vector<std::string>{"DataStoreAvailable", "LoginSuccess"}));
    // The session went online before the store was made.
    const auto wentOnline = lineIndex("Transitioning from offline to online");
    const auto storeMade = lineIndex("Setting DB ID to " + databaseId());
    ASSERT_TRUE(wentOnline && storeMade);
    EXPECT_LT(*wentOnline, *storeMade);
    EXPECT_TRUE(waitUntil([&] { return cameOnline.load() == 1; }));

    const ServerConfigPtr saved = savedConfig();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->getDatabaseID(), databaseId());
    EXPECT_TRUE(fs::is_directory(storeFolder()));
    const DataStorePtr store = session->getDataStore();
    ASSERT_TRUE(boost::dynamic_pointer_cast<DataStoreImpl>(store));
    EXPECT_EQ(store->getBasePath(), storeFolder());
    EXPECT_TRUE(config->getLoginState()->isWasLoggedInAtLastBackgroundOrExit());
    // The login asked for the policy, with no tag yet; its reply lies in the
    // store's folder and its tag in the saved configuration.
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].method + " " + requests[0].target, std::string("POST ") + DeviceApiModel::LoginPath);
    EXPECT_EQ(requests[1].method + " " + requests[1].target, std::string("GET ") + SecurityPolicyModel::PolicyPath);
    EXPECT_FALSE(requests[1].hasHeader("If-None-Match"));
    EXPECT_TRUE(fs::exists(storeFolder() / "securityPolicy2.json"));
    EXPECT_EQ(savedConfig()->getSecurityPolicyEtag(), policies.etag());

    // The login's audit entry goes with the next run of the audit job.
    runPeriodicJobs();
    ASSERT_TRUE(waitUntil([&] { return audit.entries().size() == 1; }, 30s));
    EXPECT_EQ(auditMessages(), std::vector<std::string>{loginMessage("online")});

    // The token controller logs in again: same store, only the success, no
    // audit entry.
    login();
    EXPECT_EQ(loginEvents(), (std::vector<std::string>{"DataStoreAvailable", "LoginSuccess", "LoginSuccess"}));
    EXPECT_EQ(session->getDataStore(), store);
    EXPECT_EQ(requestsTo("POST", DeviceApiModel::LoginPath).size(), 2u);
    EXPECT_EQ(log.matching("Setting DB ID").size(), 1u);
    runPeriodicJobs();
    EXPECT_EQ(audit.entries().size(), 1u);
    EXPECT_EQ(cameOnline.load(), 1);
    EXPECT_TRUE(app.wipeCalls().empty());
    expectNoSecretsLogged();
}

TEST_F(ServerLoginStoreTest, ALaterReplyWithoutAUserOrANewNameLeavesBothAsTheyWere)
{
    makeSession();
    login();
    const auto successUser = [this] {
        boost::shared_ptr<LoginStatus::LoginSuccess> last;
        for (const EventPtr& event : app.processedEvents())
            if (auto success = boost::dynamic_pointer_cast<LoginStatus::LoginSuccess>(event))
                last = success;
        return last ? last->getCurrentUser() : boost::shared_ptr<ServerModel::UserDTO>();
    };
    ASSERT_TRUE(successUser());
    EXPECT_EQ(successUser()->getUsername(), kStoreUser);
    EXPECT_EQ(log.matching("Got serverName").size(), 1u);

    model.setLoginDetail("currentUser", std::nullopt);
    login();
    EXPECT_EQ(loginEvents(), (std::vector<std::string>{"DataStoreAvailable", "LoginSuccess", "LoginSuccess"}));
    EXPECT_FALSE(successUser());
    const auto storedUser = app.getServerPreferences()->getCurrentUser();
    ASSERT_TRUE(storedUser);
    EXPECT_EQ(storedUser->getUsername(), kStoreUser);
    // The same name again is neither saved nor logged.
    EXPECT_EQ(log.matching("Got serverName").size(), 1u);
}

TEST_F(ServerLoginStoreTest, ADatabaseIdThatWouldLeaveTheDataStoreIsRefusedAndTheLoginFails)
{
    model.setLoginDetail("databaseId", "../../elsewhere");
    makeSession();
    login();

    EXPECT_EQ(loginEvents(), (std::vector<std::string>{"LoginFailure"}));
    ASSERT_TRUE(lastFailure());
    EXPECT_EQ(lastFailure()->getLoginStatus(), LoginStatus::LoginFailure::INIT_FAILED);
    EXPECT_EQ(lastFailure()->getMessage(), LocalisedString::INIT_FAILED());
    const auto errors = log.matching("../../elsewhere");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level, "ERROR");

    EXPECT_FALSE(session->isDataStoreAvailable());
    EXPECT_FALSE(config->hasDatabaseID());
    const ServerConfigPtr saved = savedConfig();
    EXPECT_TRUE(!saved || !saved->hasDatabaseID());
    // Nothing was made beside or above the data-store root.
    const fs::path root = DataPaths::getDataStorePath();
    for (const fs::path& outside : {root / ".." / ".." / "elsewherev5", root / ".." / "elsewherev5", root.parent_path().parent_path() / "elsewhere"})
        EXPECT_FALSE(fs::exists(outside)) << outside;
    if (fs::exists(root)) {
        for (fs::directory_iterator it(root), end; it != end; ++it)
            ADD_FAILURE() << "made in the data store: " << it->path();
    }
    expectNoSecretsLogged();
}

TEST_F(ServerLoginStoreTest, MakingTheStoreAgainKeepsItAndAnnouncesItButAuditsTheLoginOnce)
{
    makeSession();
    login();
    const DataStorePtr store = session->getDataStore();
    ASSERT_TRUE(store);
    runPeriodicJobs();
    ASSERT_TRUE(waitUntil([&] { return audit.entries().size() == 1; }, 30s));

    session->reEnterBrowseWorkflow();
    EXPECT_EQ(session->getDataStore(), store);
    EXPECT_EQ(log.matching("!dataStore && !databaseID.empty()").size(), 1u);
    EXPECT_EQ(loginEvents(), (std::vector<std::string>{"DataStoreAvailable", "LoginSuccess", "DataStoreAvailable"}));
    runPeriodicJobs();
    runPeriodicJobs();
    EXPECT_EQ(auditMessages(), (std::vector<std::string>{loginMessage("online")}));
}

// Every return to the foreground makes the store available again. Each
// used to start one more audit chain and one more wipe-check chain, each
// running every 30 seconds for good, and to audit the login again: the jobs
// run as one chain each, restarted only once it has ended, and the login is
// audited once per store.
TEST_F(ServerLoginStoreTest, FourReturnsToTheForegroundKeepOneChainOfEachJobAndOneLoginEntry)
{
    makeSession();
    login();
    for (int foreground = 0; foreground < 4; ++foreground)
        session->reEnterBrowseWorkflow();
    EXPECT_EQ(loginEvents(), (std::vector<std::string>{"DataStoreAvailable", "LoginSuccess", "DataStoreAvailable",
                                                       "DataStoreAvailable", "DataStoreAvailable",
                                                       "DataStoreAvailable"}));
    for (int period = 0; period < 3; ++period)
        runPeriodicJobs();
    ASSERT_TRUE(waitUntil([&] { return !audit.entries().empty(); }, 30s));
    EXPECT_EQ(auditMessages(), std::vector<std::string>{loginMessage("online")});

    // Once the store is gone each chain's next run ends it with one line.
    logOut();
    ASSERT_NO_FATAL_FAILURE(runJobsThatFindNoStore(log));
    EXPECT_EQ(log.matching("-- aborting check for autowipe.").size(), 1u);
    EXPECT_EQ(log.matching("-- aborting send of audit logs.").size(), 1u);

    // An ended chain starts again with the next store.
    makeSession();
    login();
    runPeriodicJobs();
    ASSERT_TRUE(waitUntil([&] { return audit.entries().size() == 2; }, 30s));
    logOut();
    scheduler.advance(30s);
    ASSERT_TRUE(waitUntil([&] { return log.matching("-- aborting check for autowipe.").size() == 2; }));
    EXPECT_TRUE(drainNamedQueues());
    EXPECT_EQ(log.matching("-- aborting send of audit logs.").size(), 2u);
}

TEST_F(ServerLoginStoreTest, AStoreThatCannotBeMadeFailsTheLoginAndLeavesNothingConnected)
{
    // The data-store root is a file: no folder can be made below it.
    fs::create_directories(DataPaths::getConfigPath());
    std::ofstream(DataPaths::getDataStorePath().string()) << "in the way";
    const std::size_t viewedSlots = Node::nodeWasViewed.num_slots();
    makeSession();
    login();

    EXPECT_EQ(loginEvents(), (std::vector<std::string>{"LoginFailure"}));
    ASSERT_TRUE(lastFailure());
    EXPECT_EQ(lastFailure()->getLoginStatus(), LoginStatus::LoginFailure::INIT_FAILED);
    // Tried by the new id and once more before giving up.
    const auto errors = log.matching("Unexpected exception making the datastore available.");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].level, "ERROR");
    EXPECT_FALSE(session->getDataStore());
    // The configuration was not saved with the id.
    const ServerConfigPtr saved = savedConfig();
    EXPECT_TRUE(!saved || !saved->hasDatabaseID());
    // The node-viewed connections, which hold the session, went with the
    // stores that were never made.
    EXPECT_EQ(Node::nodeWasViewed.num_slots(), viewedSlots);
    EXPECT_TRUE(app.wipeCalls().empty());
}

TEST_F(ServerLoginStoreTest, EndSessionWithoutAStoreStillLogsOutAndGoesOffline)
{
    model.setLoginDetail("databaseId", std::nullopt);
    makeSession();
    login();
    ASSERT_TRUE(session->isOnline());
    ASSERT_FALSE(session->getDataStore());
    const std::string sessionId = controller()->getToken()->getSessionID();

    logOut();
    const auto logouts = requestsTo("GET", DeviceApiModel::LogoutPath);
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].header("Cookie").value_or(""), "JSESSIONID=" + sessionId);
    EXPECT_FALSE(model.isSessionLive(sessionId));
    EXPECT_FALSE(session->isOnline());
    EXPECT_EQ(log.matching("Finished endSession").size(), 1u);
}

TEST_F(ServerLoginStoreTest, AnOfflineLoginReopensTheStoreOfTheLastOnlineOne)
{
    loginOnceAndLogOut();
    const std::size_t eventsBefore = loginEvents().size();

    makeSession();
    EXPECT_TRUE(offlineLogin());
    EXPECT_FALSE(session->isOnline());
    const std::vector<std::string> events = loginEvents();
    EXPECT_EQ(std::vector<std::string>(events.begin() + static_cast<std::ptrdiff_t>(eventsBefore), events.end()),
              (std::vector<std::string>{"DataStoreAvailable", "LoginSuccess"}));
    ASSERT_TRUE(session->getDataStore());
    EXPECT_EQ(session->getDataStore()->getBasePath(), storeFolder());
    EXPECT_EQ(requestsTo("POST", DeviceApiModel::LoginPath).size(), 1u);
    EXPECT_EQ(audit.posts(), 0);

    // Back online: the entry of the earlier online login, left unsent by
    // the logout, and that of the offline one both reach the server.
    login();
    runPeriodicJobs();
    ASSERT_TRUE(waitUntil([&] { return audit.entries().size() == 2; }, 30s));
    std::vector<std::string> messages = auditMessages();
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{loginMessage("offline"), loginMessage("online")}));
    expectNoSecretsLogged();
}

TEST_F(ServerLoginStoreTest, AnOfflineLoginIsNotTriedWhenThePolicyForbidsItOrNoStoreIsKnown)
{
    // No database id yet: nothing to open, and nothing said about it.
    makeSession();
    const std::size_t linesBefore = log.onChannel("Server").size();
    EXPECT_FALSE(offlineLogin());
    EXPECT_EQ(log.onChannel("Server").size(), linesBefore);
    EXPECT_TRUE(log.matching("Offline validation").empty());

    config->setDatabaseID(databaseId());
    config->saveSecurityPolicy(policy(3, false), "");
    EXPECT_FALSE(offlineLogin());
    EXPECT_EQ(log.matching("Security policy forbids offline login").size(), 1u);
    EXPECT_TRUE(log.matching("Offline validation").empty());
    EXPECT_TRUE(loginEvents().empty());
    EXPECT_FALSE(session->isDataStoreAvailable());
}

TEST_F(ServerLoginStoreTest, EndSessionLogsOutWithTheOldCookieAndTheWipeChainEnds)
{
    makeSession();
    login();
    const std::string cookie = "JSESSIONID=" + controller()->getToken()->getSessionID();
    const boost::shared_ptr<DataStoreImpl> store = boost::dynamic_pointer_cast<DataStoreImpl>(session->getDataStore());
    ASSERT_TRUE(store);
    // The login's entry becomes a batch that the server refuses.
    audit.setFault(AuditLogModel::Fault::ServerError);
    runPeriodicJobs();
    ASSERT_TRUE(waitUntil([&] { return audit.posts() == 1; }, 30s));
    EXPECT_TRUE(drainNamedQueues());

    const RequestPtr logout = session->endSession();
    ASSERT_TRUE(logout);
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("GET", DeviceApiModel::LogoutPath).empty(); }, 30s));
    const auto logouts = requestsTo("GET", DeviceApiModel::LogoutPath);
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].header("Cookie").value_or(""), cookie);
    EXPECT_FALSE(session->isOnline());
    EXPECT_FALSE(session->isDataStoreAvailable());
    EXPECT_FALSE(session->getDataStore());
    EXPECT_TRUE(store->isShutdown());
    EXPECT_FALSE(controller()->getToken()->isAuthenticated());
    EXPECT_FALSE(config->getLoginState()->isWasLoggedInAtLastBackgroundOrExit());

    // The two jobs armed at login find no store: one line each, nothing
    // armed again.
    const std::size_t wakeUps = scheduler.wakeUps().size();
    ASSERT_NO_FATAL_FAILURE(runJobsThatFindNoStore(log));
    const std::string named = "DataStore is not available on Server: Server(Loopback Server, " + server.url() + ")";
    for (const char* tail : {" -- aborting check for autowipe.", " -- aborting send of audit logs."}) {
        const auto aborted = log.matching(tail);
        ASSERT_EQ(aborted.size(), 1u) << tail;
        EXPECT_EQ(aborted[0].level, "WARN");
        EXPECT_EQ(aborted[0].message, named + tail);
    }
    EXPECT_EQ(scheduler.wakeUps().size(), wakeUps);
    EXPECT_TRUE(app.wipeCalls().empty());

    // The refused batch waited on disk: the next login to the same
    // database sends it with the new login's entry.
    audit.setFault(AuditLogModel::Fault::None);
    makeSession();
    login();
    runPeriodicJobs();
    ASSERT_TRUE(waitUntil([&] { return audit.entries().size() == 2; }, 30s));
    EXPECT_EQ(auditMessages(), (std::vector<std::string>{loginMessage("online"), loginMessage("online")}));
    expectNoSecretsLogged();
}

TEST_F(ServerLoginStoreTest, AGoodOnlineLoginPastTheCheckInTimeIsASightingNotAWipe)
{
    config->getLoginState()->setLastOnline(minutesAgoMillis(5 * 1440));
    makeSession();
    login();
    ASSERT_TRUE(session->isDataStoreAvailable());
    EXPECT_TRUE(app.wipeCalls().empty());
    EXPECT_TRUE(log.matching("Wiping app").empty());
    EXPECT_LT(minutesAgoMillis(1), config->getLoginState()->getLastOnline());
}

// The check-in rule with the recording wipe: how long ago the server was
// last seen, the policy's check-in days and safe mode.
struct AutoWipeCase {
    const char* name;
    std::optional<std::int64_t> lastOnlineMinutesAgo; // none: not stored
    std::int64_t requiredCheckinDays;
    bool safeMode;
    bool wipes;
};

void PrintTo(const AutoWipeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ServerAutoWipeTest : public ServerLoginStoreTest, public ::testing::WithParamInterface<AutoWipeCase> {};

TEST_P(ServerAutoWipeTest, AnOfflineLoginWipesOnlyPastTheCheckInTimeAndChecksAgain)
{
    const AutoWipeCase& c = GetParam();
    loginOnceAndLogOut();
    ASSERT_TRUE(app.wipeCalls().empty());
    config->saveSecurityPolicy(policy(c.requiredCheckinDays), "");
    if (c.lastOnlineMinutesAgo)
        config->getLoginState()->setLastOnline(minutesAgoMillis(*c.lastOnlineMinutesAgo));
    else
        config->getLoginState()->removeLastOnline();
    const std::size_t wakeUps = scheduler.wakeUps().size();

    makeSession();
    if (c.safeMode)
        session->setSafeMode(true);
    EXPECT_TRUE(offlineLogin());

    const auto wipes = app.wipeCalls();
    ASSERT_EQ(wipes.size(), c.wipes ? 1u : 0u);
    if (c.wipes) {
        EXPECT_TRUE(wipes[0].removeConfiguration && wipes[0].exit && wipes[0].logOut);
        const auto warned = log.matching("Wiping app due to not being online past required checkin time.");
        ASSERT_EQ(warned.size(), 1u);
        EXPECT_EQ(warned[0].level, "WARN");
        const std::string tail = "requiredCheckin=" + std::to_string(c.requiredCheckinDays * 1440) + "min";
        EXPECT_EQ(warned[0].message.substr(warned[0].message.size() - tail.size()), tail);
    } else {
        EXPECT_TRUE(log.matching("Wiping app").empty());
    }
    // The next check is armed either way (the recording wipe goes on).
    ASSERT_TRUE(waitUntil([&] { return scheduler.wakeUps().size() == wakeUps + 1; }));
    EXPECT_EQ(scheduler.wakeUps().back(), std::chrono::duration_cast<Time::SteadyDuration>(30s));
    const std::size_t checksBefore = log.matching("-- aborting check for autowipe.").size();
    scheduler.advance(30s);
    // Both jobs ran (the audit job re-arms too, at the same time).
    EXPECT_TRUE(drainNamedQueues());
    EXPECT_EQ(scheduler.wakeUps().size(), wakeUps + 2);
    EXPECT_EQ(app.wipeCalls().size(), c.wipes ? 2u : 0u);
    EXPECT_EQ(log.matching("-- aborting check for autowipe.").size(), checksBefore);
}

INSTANTIATE_TEST_SUITE_P(
    CheckIn, ServerAutoWipeTest,
    ::testing::Values(AutoWipeCase{"JustInsideThreeDays", 4319, 3, false, false},
                      AutoWipeCase{"FiveDaysPastThreeDays", 5 * 1440, 3, false, true},
                      AutoWipeCase{"NoCheckInTime", 5 * 1440, -1, false, false},
                      AutoWipeCase{"NeverSeenOnline", std::nullopt, 3, false, false},
                      AutoWipeCase{"SafeModeDoesNotStopIt", 5 * 1440, 3, true, true}),
    [](const ::testing::TestParamInfo<AutoWipeCase>& info) { return std::string(info.param.name); });

// The real wipe ends the process, so the offline login that wipes runs in a
// child (threadsafe style: the child runs the test again from the start and
// finds the shared folders and the parent's keyring through the
// environment).
class ServerRealWipeTest : public ServerLoginStoreTest {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (const char* given = std::getenv(kWipeRootVariable)) {
            root = given;
            child = true;
        } else {
            made = std::make_unique<TempDir>();
            root = made->path();
            ::setenv(kWipeRootVariable, root.c_str(), 1);
            // Before anything talks to the session bus.
            keyring.emplace();
            if (!keyring->unavailableReason().empty())
                GTEST_SKIP() << "No keyring for this test: " << keyring->unavailableReason();
        }
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        prepare(boost::make_shared<StoredCredentialsIOS>(boost::make_shared<SecretServiceKeychain>()), !child);
    }
    void TearDown() override
    {
        if (!child)
            ::unsetenv(kWipeRootVariable);
    }

    // The child: the configuration of the parent's run, read from disk, and
    // an offline login of a new session over it.
    void childOfflineLogin()
    {
        LogFileManager::exchangeInstance(boost::make_shared<AppendingLogFileManager>(root / "child.log"));
        const ClientConfigPtr onDisk = ClientConfig::load();
        app.setClientConfig(onDisk);
        // The parent's only server, at the parent's loopback address.
        const auto configs = onDisk->getAllServerConfigs();
        if (configs.size() != 1)
            std::_Exit(2);
        config = configs.front();
        config->saveSecurityPolicy(policy(3), "");
        app.realWipe = true;
        makeSession();
        offlineLogin();
    }

    fs::path root;
    bool child = false;
    std::unique_ptr<TempDir> made;
    std::optional<PrivateKeyringSession> keyring;
};

TEST_F(ServerRealWipeTest, AnOnlineLoginCountsAsSeenAndAnOfflineOneAfterTheCheckInTimeWipes)
{
    if (!child) {
        config->getLoginState()->setLastOnline(minutesAgoMillis(5 * 1440));
        fs::create_directories(DataPaths::getPostDataPath());
        std::ofstream((DataPaths::getPostDataPath() / "form.json").string()) << "{}";

        // Back after five days with a three-day check-in: the good online
        // login is itself a sighting, so nothing is wiped.
        makeSession();
        login();
        ASSERT_TRUE(session->isDataStoreAvailable());
        EXPECT_TRUE(app.wipeCalls().empty());
        EXPECT_LT(minutesAgoMillis(1), config->getLoginState()->getLastOnline());
        EXPECT_TRUE(fs::is_directory(storeFolder()));
        EXPECT_TRUE(fs::exists(DataPaths::getPostDataPath() / "form.json"));
        EXPECT_TRUE(stored->loadCredentialsData(config));
        logOut();
        config->getLoginState()->setLastOnline(minutesAgoMillis(5 * 1440));
    }

    EXPECT_EXIT(childOfflineLogin(), ::testing::ExitedWithCode(0), "");

    std::ifstream childLog((root / "child.log").string());
    std::string line;
    std::string lines;
    bool warned = false;
    while (std::getline(childLog, line)) {
        lines += line + "\n";
        warned = warned || (line.find("Wiping app due to not being online past required checkin time.") != std::string::npos
                            && line.size() >= 23 && line.substr(line.size() - 23) == "requiredCheckin=4320min");
    }
    EXPECT_TRUE(warned) << lines;
    EXPECT_FALSE(fs::exists(DataPaths::getDataStorePath()));
    EXPECT_FALSE(fs::exists(DataPaths::getPostDataPath()));
    // Read from the keyring itself, past this process's cache.
    StoredCredentialsIOS fresh(boost::make_shared<SecretServiceKeychain>());
    EXPECT_FALSE(fresh.loadCredentialsData(config));
}

} // namespace
