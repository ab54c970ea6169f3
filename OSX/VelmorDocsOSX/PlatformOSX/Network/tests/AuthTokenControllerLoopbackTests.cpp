// The token controller end to end: logins, renewals and their failures over
// the real transport against the loopback device-API server, with the real
// key list and key file in the scratch configuration folder and stored
// credentials in memory.

#include "Keldar/InstallID.h"
#include "Keldar/Interface/tests/DialogTestResponder.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/Crypto.h"
#include "Keldar/Server/RequestFactoryImpl.h"
#include "Keldar/Server/TransportFailure.h"
#include "Keldar/Security/KeyListImpl.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/ServerModelImpl/tests/FakeSecurityPolicy.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoopbackSession.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "Ostrum/VersionNumber.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/filesystem/operations.hpp>
#include <boost/pointer_cast.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

// The tests also search every captured log line for this text, so it must be a string that
// ordinary log output would not contain by chance.
const std::string kPassword = "s3cret-Pa55";

// Joins the real controller, key list and request queue to a loopback server and to in-memory
// substitutes. A test starts a login through the controller and then reads the outcome in several
// places: the token reports kept by the session, the events processed by the application, the
// requests recorded by the server and the captured log. Renewals are driven by the manual
// scheduler, so a test decides when they fall due.
class AuthTokenControllerLoopbackTest : public ::testing::Test, public TransportTest {
protected:
    AuthTokenControllerLoopbackTest()
    {
        // Set to DEBUG so that the search of the log for the password and the session ID covers
        // the detailed lines of these channels too.
        for (const char* channel : {"AuthTokenController", "Server", "Request", "RequestIOS2", "KeyList"})
            Zyr::ChannelContainer::GetChannel(channel)->SetThreshold(Zyr::Channel::DEBUG);
        model.addUser("alice", kPassword);
        // The handler stands behind requireSession, so a 200 from this route shows that the
        // request carried a session the model accepts.
        server.route("GET", "/device/private", model.requireSession([](const RecordedRequest&) {
            return Reply::text(200, "private");
        }));
        // Both are on because many tests look at, or build on, the credentials an online login
        // leaves behind for a later offline one.
        policy->allowCachedCredentials = true;
        policy->allowOfflineLogin = true;
        session->securityPolicy = policy;
        session->setConfig(config);
        // With this version the login leaves out the disk sizes and a separate update request
        // sends them later. The test for an older server replaces it with an empty version number.
        session->setServerVersionNumber(VersionNumber::read("2.1.0.0"));
        // The controller was built with the session, so the session can be told of its controller
        // no earlier than here. A test that replaces the controller has to repeat this call.
        session->setMiddlewareTokenController(controller);
        // The application is one shared instance and keeps what it was last given. Assigning a new
        // list to the keyList member alone does not reach it: setKeyList must follow.
        TestApplication& app = TestApplication::instance();
        app.setServer(session);
        app.setStoredCredentials(stored);
        app.setKeyList(keyList);
    }

    // A destructor body runs before the members and bases are destroyed, so the controller, the
    // session and the server are all still there while the main loop is pumped.
    ~AuthTokenControllerLoopbackTest() override
    {
        // Whatever a test left running ends before the server goes.
        pumpMainLoopUntil([this] { return !controller->isLoggingIn(); });
    }

    // Starts a login with the credentials and waits until it is over.
    void login(const std::string& user, const std::string& password)
    {
        // The credentials belong to the token, which is why loginAgain() can repeat a login
        // without being given them.
        controller->getToken()->setCredentials(Credentials(user, password));
        loginAgain();
    }
    void loginAgain()
    {
        // This starts the login; its outcome arrives while the main loop is pumped, so nothing may
        // be checked before waitForLoginEnd().
        controller->tryValidateOnline();
        waitForLoginEnd();
    }
    // The assertions in here return from this helper and not from the calling test: after a failed
    // wait the test is marked as failed but runs on.
    void waitForLoginEnd()
    {
        ASSERT_TRUE(pumpMainLoopUntil([this] { return !controller->isLoggingIn(); }, 30s));
        // The end of the login can leave follow-up work in the named queues. Draining them keeps
        // later checks from running ahead of it.
        ASSERT_TRUE(drainNamedQueues());
    }

    // Matches by prefix, so a path also finds targets that continue after it. UpdateInfoPath, for
    // instance, finds the update request although the device part is appended to its target.
    std::vector<RecordedRequest> requestsTo(const std::string& path) const
    {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : server.requests())
            if (request.target.rfind(path, 0) == 0)
                found.push_back(request);
        return found;
    }

    // A GET of the guarded route through the session's queue: its status.
    int getPrivate()
    {
        RequestPtr request = session->getRequestFactory()->makeRequest("/device/private");
        CloseRecord record;
        // Watching starts before the request is queued; the other way round, a fast request could
        // close unnoticed.
        record.watch(request);
        request->enqueue(RequestPriority::Normal);
        // An EXPECT and not an ASSERT, since the fatal form cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(waitForClose(record));
        return request->getHttpResponseCode();
    }

    std::string devicePart() const { return InstallID::sharedInstance().getDevicePart(); }

    // Empty when nothing was reported. Tests therefore check the number of reports, or this value
    // itself, before they dereference it.
    std::optional<TestServer::TokenReport> lastReport() const
    {
        // One local copy serves both the empty check and back(), so a report arriving in between
        // cannot make the two disagree.
        const auto reports = session->tokenReports();
        return reports.empty() ? std::nullopt : std::optional<TestServer::TokenReport>(reports.back());
    }

    // A login can fail in two ways: through a LoginFailure event, found here among all processed
    // events, or through a token report, found by lastReport().
    std::vector<boost::shared_ptr<LoginStatus::LoginFailure>> loginFailures() const
    {
        std::vector<boost::shared_ptr<LoginStatus::LoginFailure>> failures;
        for (const EventPtr& event : TestApplication::instance().processedEvents())
            if (auto failure = boost::dynamic_pointer_cast<LoginStatus::LoginFailure>(event))
                failures.push_back(failure);
        return failures;
    }

    // No file of that name anywhere in the scratch data folders.
    static bool fileNamedAnywhere(const std::string& name)
    {
        // Other threads write files meanwhile: errors only skip entries.
        boost::system::error_code error;
        // The error_code overloads report trouble in the variable instead of throwing. The
        // default-constructed iterator marks the end of the walk.
        boost::filesystem::recursive_directory_iterator it(DataPaths::getConfigPath(), error), end;
        for (; !error && it != end; it.increment(error))
            if (it->path().filename() == name)
                return true;
        return false;
    }

    // Members are built in this order and destroyed in reverse. The config takes the policy, and
    // the controller takes the session and the scheduler, so each must stay below what it uses.
    // The log comes first and so outlives the other members.
    CoreLogCapture log;
    DeviceApiModel model{server};
    // Its time moves when a test calls advance(), so a renewal due after ten minutes can be tested
    // without waiting for it.
    ManualScheduler scheduler;
    boost::shared_ptr<FakeSecurityPolicy> policy = boost::make_shared<FakeSecurityPolicy>(true);
    boost::shared_ptr<FakeServerConfig> config
        = boost::make_shared<FakeServerConfig>("ServerConfig-7-loopback", policy);
    // Kept apart from the controller and the key list so that a test can replace those two, as a
    // restart would, and still find the same stored record.
    boost::shared_ptr<InMemoryStoredCredentials> stored = boost::make_shared<InMemoryStoredCredentials>();
    boost::shared_ptr<KeyListImpl> keyList = boost::make_shared<KeyListImpl>();
    boost::shared_ptr<LoopbackSession> session = boost::make_shared<LoopbackSession>(server.url());
    AuthTokenControllerPtr controller = boost::make_shared<AuthTokenController>(session, scheduler);
};

TEST_F(AuthTokenControllerLoopbackTest, ALoginOpensASessionStoresTheKeysAndSendsTheDeviceInformation)
{
    // Differs from the 600 s that the renewal tests count on, so the 900 s checked below must come
    // from the server's reply.
    model.setSessionTtl(900s);
    // The body's secret must never reach the disk, not even while it is sent.
    std::atomic<bool> authDataSeen{false};
    // The hook runs on another thread than the test, hence the atomic flag. It looks while the
    // login is still unanswered, a moment that the check after the login could not cover.
    model.beforeLogin([&authDataSeen](const RecordedRequest&) {
        if (fileNamedAnywhere("authData"))
            authDataSeen = true;
    });

    // Capitalised on purpose: the model knows "alice", and the request body and the config are
    // both expected to hold the lower-case name.
    login("Alice", kPassword);

    const AuthTokenPtr token = controller->getToken();
    EXPECT_TRUE(token->isOnlineAuthenticated());
    EXPECT_NEAR(std::chrono::duration<double>(token->getTTL()).count(), 900.0, 10.0);
    ASSERT_EQ(session->tokenReports().size(), 1u);
    EXPECT_TRUE(lastReport()->success);
    EXPECT_TRUE(lastReport()->online);
    EXPECT_TRUE(lastReport()->reason.empty());
    EXPECT_EQ(TestApplication::instance().completedSwitches().size(), 1u);

    // One renewal, at the end of the session.
    ASSERT_TRUE(waitUntil([&] { return !scheduler.wakeUps().empty(); }));
    ASSERT_EQ(scheduler.wakeUps().size(), 1u);
    EXPECT_NEAR(std::chrono::duration<double>(scheduler.wakeUps()[0]).count(), 900.0, 10.0);

    // The key file, and the record as the policy says: hashes for the
    // offline login, no password kept.
    EXPECT_TRUE(KeyListImpl::getKeyListFileExists());
    EXPECT_TRUE(keyList->isLoaded());
    EXPECT_TRUE(stored->hasOfflineCredentials(config));
    const StoredCredentialsDataPtr record = stored->loadCredentialsData(config);
    ASSERT_TRUE(record);
    // The record must hold neither the password nor the session ID, while the device-encrypted key
    // that opens the key file must be there.
    EXPECT_FALSE(record->hasKey("Password"));
    EXPECT_FALSE(record->hasKey("SessionID"));
    EXPECT_TRUE(stored->getDeviceEncryptedKeyFileKey(config));
    EXPECT_EQ(config->getUsername(), "alice");

    // What the server saw.
    const auto logins = requestsTo(DeviceApiModel::LoginPath);
    ASSERT_EQ(logins.size(), 1u);
    const nlohmann::json body = nlohmann::json::parse(logins[0].body);
    EXPECT_EQ(body["username"], "alice");
    EXPECT_EQ(body["password"], kPassword);
    EXPECT_EQ(body["installationId"], static_cast<std::string>(InstallID::sharedInstance()));
    EXPECT_EQ(body["uniqueDeviceIdentifier"], devicePart());
    // The sizes are expected in the update request further down instead, because of the server
    // version set in the constructor.
    EXPECT_FALSE(body["deviceInformation"].contains("totalDiskSize"));
    EXPECT_FALSE(body["deviceInformation"].contains("pushToken"));
    EXPECT_EQ(logins[0].header("Content-Type").value_or(""), "application/json");

    // The update is a request of its own that follows the login, so it needs its own wait.
    ASSERT_TRUE(waitUntil([&] { return !requestsTo(DeviceApiModel::UpdateInfoPath).empty(); }));
    const auto updates = requestsTo(DeviceApiModel::UpdateInfoPath);
    ASSERT_EQ(updates.size(), 1u);
    // requestsTo() matched the start of the target; this checks that exactly the device part
    // follows.
    EXPECT_EQ(updates[0].target, DeviceApiModel::UpdateInfoPath + devicePart());
    const nlohmann::json info = nlohmann::json::parse(updates[0].body);
    for (const char* key : {"totalDiskSize", "freeDiskSize", "appUsedDiskSize", "name", "systemName", "productName"})
        EXPECT_TRUE(info.contains(key)) << key;
    EXPECT_TRUE(info["devBuild"].is_boolean());

    // A queued request carries the session.
    EXPECT_EQ(getPrivate(), 200);
    const auto gets = requestsTo("/device/private");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].header("Cookie").value_or(""), "JSESSIONID=" + token->getSessionID());

    // Requests still in progress could have files on disk, so the queues are drained before the
    // folders are checked for leftovers.
    EXPECT_TRUE(drainNamedQueues());
    EXPECT_FALSE(authDataSeen.load());
    EXPECT_FALSE(fileNamedAnywhere("authData"));
    // is_empty() throws for a path that does not exist, so this also requires the folder itself to
    // be there.
    EXPECT_TRUE(boost::filesystem::is_empty(DataPaths::getPostDataPath() / "updateDeviceInfo2"));
    const std::string sessionId = token->getSessionID();
    // Needed for the loop below: find() reports an empty string as found at position 0 of every
    // line, and each check would fail.
    ASSERT_FALSE(sessionId.empty());
    for (const CapturedCoreLine& line : log.lines()) {
        EXPECT_EQ(line.line.find(kPassword), std::string::npos) << line.line;
        EXPECT_EQ(line.line.find(sessionId), std::string::npos) << line.line;
    }
}

TEST_F(AuthTokenControllerLoopbackTest, AnOlderServerGetsTheDiskSizesAtLoginAndAShortSessionLastsAMinute)
{
    // An empty version number is treated as an older server: the sizes go into the login body and
    // no update request follows.
    session->setServerVersionNumber({});
    // Below the minimum of one minute, so the token is given 60 s and an error is logged. The
    // tolerance of 5 s further down keeps 45 from passing as 60.
    model.setSessionTtl(45s);
    login("alice", kPassword);

    ASSERT_EQ(session->tokenReports().size(), 1u);
    EXPECT_TRUE(lastReport()->success);
    EXPECT_NEAR(std::chrono::duration<double>(controller->getToken()->getTTL()).count(), 60.0, 5.0);
    const auto errors = log.matching("; resetting to 1 minute from now");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level, "ERROR");

    const auto logins = requestsTo(DeviceApiModel::LoginPath);
    ASSERT_EQ(logins.size(), 1u);
    const nlohmann::json info = nlohmann::json::parse(logins[0].body)["deviceInformation"];
    for (const char* key : {"totalDiskSize", "freeDiskSize", "appUsedDiskSize"}) {
        ASSERT_TRUE(info.contains(key)) << key;
        EXPECT_TRUE(info[key].is_string()) << key;
    }
    EXPECT_TRUE(requestsTo(DeviceApiModel::UpdateInfoPath).empty());
}

TEST_F(AuthTokenControllerLoopbackTest, TheRenewalLogsInAgainUntilTheUserIsLoggedOut)
{
    login("alice", kPassword);
    const std::string first = controller->getToken()->getSessionID();
    ASSERT_FALSE(first.empty());
    // The time and the content are both remembered, as a rewrite with the same content would show
    // in the time alone.
    const auto keyFileTime = boost::filesystem::last_write_time(KeyListImpl::getKeyListFilePath());
    const std::string keyFile = readFile(KeyListImpl::getKeyListFilePath());

    // One second past the 600 s after which the renewal is due.
    scheduler.advance(601s);
    // Waits for the second report and not just for the end of a login, because that condition
    // would already hold if the renewal had not begun yet.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return session->tokenReports().size() == 2; }, 30s));
    waitForLoginEnd();
    EXPECT_TRUE(lastReport()->success);
    const std::string second = controller->getToken()->getSessionID();
    EXPECT_NE(second, first);
    EXPECT_EQ(requestsTo(DeviceApiModel::LoginPath).size(), 2u);
    EXPECT_EQ(getPrivate(), 200);
    EXPECT_EQ(requestsTo("/device/private").back().header("Cookie").value_or(""), "JSESSIONID=" + second);
    // The key file was written once.
    EXPECT_EQ(boost::filesystem::last_write_time(KeyListImpl::getKeyListFilePath()), keyFileTime);
    EXPECT_EQ(readFile(KeyListImpl::getKeyListFilePath()), keyFile);

    // After this the pending renewal must come to nothing: time passes its due point again, yet
    // the number of login requests stays at two.
    controller->invalidate();
    scheduler.advance(601s);
    EXPECT_TRUE(drainNamedQueues());
    EXPECT_FALSE(controller->isLoggingIn());
    EXPECT_EQ(requestsTo(DeviceApiModel::LoginPath).size(), 2u);
}

// The session logs in again whenever another request finds its session
// lost. Each such login used to add a renewal of its own: the renewal is one
// chain, timed from the latest login.
TEST_F(AuthTokenControllerLoopbackTest, RecoveryLoginsKeepOneRenewalTimedFromTheLatestLogin)
{
    login("alice", kPassword);
    // With the first login at 0 s, these follow at 100, 200 and 300 s, which makes four requests.
    // The one renewal is then due at 900 s.
    for (int recovery = 0; recovery < 3; ++recovery) {
        scheduler.advance(100s);
        loginAgain();
    }
    ASSERT_EQ(requestsTo(DeviceApiModel::LoginPath).size(), 4u);

    // Due 600 s after the last login, not after the first.
    scheduler.advance(301s);
    EXPECT_TRUE(drainNamedQueues());
    waitForLoginEnd();
    EXPECT_EQ(requestsTo(DeviceApiModel::LoginPath).size(), 4u);
    // Now at 901 s, one second past the due time, so the fifth request is the renewal.
    scheduler.advance(300s);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return requestsTo(DeviceApiModel::LoginPath).size() == 5; }, 30s));
    waitForLoginEnd();
    EXPECT_TRUE(lastReport()->success);

    // The renewal's own login times the next one.
    scheduler.advance(601s);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return requestsTo(DeviceApiModel::LoginPath).size() == 6; }, 30s));
    waitForLoginEnd();
    // A short extra step, after which a renewal left over from an earlier login would show as a
    // seventh request.
    scheduler.advance(1s);
    EXPECT_TRUE(drainNamedQueues());
    EXPECT_EQ(requestsTo(DeviceApiModel::LoginPath).size(), 6u);
    EXPECT_TRUE(log.matching("Tried to validate while a validation").empty());
}

TEST_F(AuthTokenControllerLoopbackTest, AnHttp401LogsTheUserOutAndReportsNothing)
{
    // This reply takes the place of the model's own answer. A 401 must come out as a LoginFailure
    // event and leave the token reports empty.
    server.reply("POST", DeviceApiModel::LoginPath, Reply::text(401, "Unauthorized"));
    login("alice", kPassword);
    const auto failures = loginFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0]->getLoginStatus(), "AUTHENTICATION_FAILED");
    EXPECT_TRUE(session->tokenReports().empty());
    EXPECT_EQ(log.matching("Got a HTTP 401, logging user out").size(), 1u);
}

TEST_F(AuthTokenControllerLoopbackTest, AServerErrorReportsItsStatus)
{
    // The opposite route to the 401: the failure is a token report with the status code in its
    // message, and there is no LoginFailure event.
    server.reply("POST", DeviceApiModel::LoginPath, Reply::text(504, "Gateway Timeout"));
    login("alice", kPassword);
    ASSERT_TRUE(lastReport());
    EXPECT_FALSE(lastReport()->success);
    EXPECT_FALSE(lastReport()->online);
    EXPECT_EQ(lastReport()->reason, "ERROR");
    EXPECT_EQ(lastReport()->message, "Error connecting to server (response code 504)");
    EXPECT_TRUE(loginFailures().empty());
}

TEST_F(AuthTokenControllerLoopbackTest, AnUnknownCertificateMakesTheServerUnavailable)
{
    server.setWrongCertificate(true);
    login("alice", kPassword);
    ASSERT_TRUE(lastReport());
    EXPECT_FALSE(lastReport()->success);
    EXPECT_EQ(lastReport()->reason, "SERVER_UNAVAILABLE");
    // Without this check the comparison below would also pass if both texts were empty.
    EXPECT_FALSE(lastReport()->message.empty());
    // The prompt for the unknown certificate was declined: the user is told
    // so and how to try again.
    EXPECT_EQ(lastReport()->message, transportFailureSentence(TransportFailure::CertificateDeclined));
}

TEST_F(AuthTokenControllerLoopbackTest, AnUnreachableServerAllowsTheOfflineLoginWhenThePolicyDoes)
{
    // The first login succeeds and leaves the offline credentials that the second part needs; the
    // assertion after it makes sure of that.
    policy->setServerPolicy(true);
    login("alice", kPassword);
    ASSERT_TRUE(stored->hasOfflineCredentials(config));

    // The same certificate failure as in the test before, now with offline credentials stored. The
    // reason changes from SERVER_UNAVAILABLE to OFFLINE_BAD_CREDENTIALS and the message is empty,
    // which shows that the offline login was tried.
    server.setWrongCertificate(true);
    login("alice", kPassword);
    ASSERT_EQ(session->tokenReports().size(), 2u);
    EXPECT_FALSE(lastReport()->success);
    EXPECT_EQ(lastReport()->reason, "OFFLINE_BAD_CREDENTIALS");
    EXPECT_EQ(lastReport()->message, "");
}

TEST_F(AuthTokenControllerLoopbackTest, ARefusedLoginIsPassedOnAndForgetsTheRefusedCredentials)
{
    login("alice", kPassword);
    ASSERT_TRUE(stored->compare(config, Credentials("alice", kPassword)));

    // The server answers and refuses, so the report has online set although success is not. A
    // failure of the connection leaves both unset.
    model.scriptLoginFailure("USER_DISABLED", "Account disabled");
    login("alice", kPassword);
    ASSERT_EQ(session->tokenReports().size(), 2u);
    EXPECT_FALSE(lastReport()->success);
    EXPECT_TRUE(lastReport()->online);
    EXPECT_EQ(lastReport()->reason, "USER_DISABLED");
    EXPECT_EQ(lastReport()->message, "Account disabled");
    // The refusal removes what an offline login would be checked against, but the
    // password-encrypted key for the key file stays stored.
    EXPECT_FALSE(stored->hasOfflineCredentials(config));
    EXPECT_TRUE(stored->getPasswordEncryptedKeyFileKey(config));
}

TEST_F(AuthTokenControllerLoopbackTest, AReplyCutShortEndsTheSessionTime)
{
    login("alice", kPassword);
    ASSERT_TRUE(controller->getToken()->isOnlineAuthenticated());

    // Complete, this body would be a successful login. Cut off by closeAfter, it must not count as
    // one, and its session ID must not reach the token.
    Reply cut = Reply::text(200, R"({"success": true, "sessionId": "0123456789abcdef", "ttl": 900000})",
                            {{"Content-Type", "application/json"}});
    cut.closeAfter = 10;
    server.reply("POST", DeviceApiModel::LoginPath, cut);
    // Repeats the login with the token's present credentials, so the session opened above is still
    // in place when the broken reply arrives.
    loginAgain();
    ASSERT_EQ(session->tokenReports().size(), 2u);
    // A report does arrive, but with neither a reason nor a message. The earlier session is not
    // kept: the token ends up without a session ID.
    EXPECT_TRUE(lastReport()->reason.empty());
    EXPECT_TRUE(lastReport()->message.empty());
    EXPECT_FALSE(lastReport()->online);
    EXPECT_FALSE(controller->getToken()->isOnlineAuthenticated());
    EXPECT_TRUE(controller->getToken()->getSessionID().empty());
}

TEST_F(AuthTokenControllerLoopbackTest, KeysThatCannotBeUnlockedFailTheLoginAndSendTheLogs)
{
    login("alice", kPassword);
    // Another start: the key file exists, but nothing that opens it is
    // stored any more.
    stored->clear(config);
    // The device key's backup copy has to go as well, since the key file could still be opened
    // with it after the stored record is cleared.
    boost::filesystem::remove(StoredCredentials::getDeviceKeyBackupPath(config->getKeychainKey()));
    // The old list has its keys in memory already. A new one has to read the key file, which is
    // what fails here.
    keyList = boost::make_shared<KeyListImpl>();
    TestApplication::instance().setKeyList(keyList);
    ASSERT_FALSE(keyList->isLoaded());

    // The user is offered a reset of the unreadable data, and declines.
    DialogTestResponder user({Dialogs::DialogResult::No});
    // The server accepts this login; what makes it fail is that the key list cannot be opened
    // afterwards.
    login("alice", kPassword);
    ASSERT_EQ(user.dialogs().size(), 1u);
    EXPECT_EQ(user.dialogs()[0]->getCaption(), "Device Data Cannot Be Read");
    EXPECT_EQ(user.dialogs()[0]->getButtons(), Dialogs::DialogButtons::YesNo);
    ASSERT_EQ(session->tokenReports().size(), 2u);
    EXPECT_FALSE(lastReport()->success);
    EXPECT_EQ(lastReport()->reason, "ERROR");
    EXPECT_EQ(lastReport()->message,
              "Failed to decrypt data. This may be due to a problem with the device's keychain. Please try again. If "
              "this error persists please try restarting VelmorDocs, rebooting your device, or reinstalling "
              "VelmorDocs.");
    EXPECT_EQ(session->sendLogsCalls.load(), 1);
    EXPECT_FALSE(controller->getToken()->isOnlineAuthenticated());
    EXPECT_FALSE(keyList->isLoaded());
}

TEST_F(AuthTokenControllerLoopbackTest, ASecondLoginWhileOneIsPendingIsRefused)
{
    AnswerGate gate;
    // The hook blocks the server's answer until the gate opens and holds the gate by reference, so
    // the login has to end before this test's locals go.
    model.beforeLogin([&gate](const RecordedRequest&) { gate.wait(); });

    controller->getToken()->setCredentials(Credentials("alice", kPassword));
    controller->tryValidateOnline();
    // Makes sure the first login has reached the server and is held there; otherwise the second
    // call might not overlap it.
    ASSERT_TRUE(gate.waitForArrival());
    controller->tryValidateOnline();
    // The refusal shows in the log alone: no second request is sent and no extra report is made.
    EXPECT_EQ(log.matching("Tried to validate while a validation (").size(), 1u);
    // Must come before the wait, as the first login cannot end while its answer is held back.
    gate.open();
    waitForLoginEnd();
    EXPECT_EQ(requestsTo(DeviceApiModel::LoginPath).size(), 1u);
    ASSERT_EQ(session->tokenReports().size(), 1u);
    EXPECT_TRUE(lastReport()->success);
}

TEST_F(AuthTokenControllerLoopbackTest, AReplyForCredentialsChangedMeanwhileIsIgnored)
{
    AnswerGate gate;
    model.beforeLogin([&gate](const RecordedRequest&) { gate.wait(); });

    controller->getToken()->setCredentials(Credentials("alice", kPassword));
    controller->tryValidateOnline();
    ASSERT_TRUE(gate.waitForArrival());
    // Alice's login is held at the server while the token passes to other credentials. Her reply
    // would be a success, but it must not authenticate the token for bob, complete a switch or
    // produce a report.
    controller->getToken()->setCredentials(Credentials("bob", "other"));
    gate.open();
    waitForLoginEnd();
    EXPECT_TRUE(session->tokenReports().empty());
    EXPECT_FALSE(controller->getToken()->isAuthenticated());
    EXPECT_TRUE(TestApplication::instance().completedSwitches().empty());
    EXPECT_EQ(log.matching("Login response for old credentials - ignoring").size(), 1u);
}

TEST_F(AuthTokenControllerLoopbackTest, AShutDownTransportLeavesLaterLoginsFree)
{
    TransferRegistry::sharedInstance().shutdown();
    login("alice", kPassword);
    // If the first failure left the controller marked as logging in, this call would be refused
    // with the log line checked below and there would be one report instead of two.
    login("alice", kPassword);
    EXPECT_EQ(session->tokenReports().size(), 2u);
    EXPECT_EQ(lastReport()->reason, "SERVER_UNAVAILABLE");
    EXPECT_TRUE(log.matching("Tried to validate while a validation").empty());
}

TEST_F(AuthTokenControllerLoopbackTest, AfterARestartThePasswordUnlocksTheKeysOffline)
{
    login("alice", kPassword);
    ASSERT_TRUE(KeyListImpl::getKeyListFileExists());

    // A new start over the same store and key file.
    const auto restart = [&] {
        // Replaces what would live in memory: the key list and the controller with its token. The
        // credentials must therefore be set again after each restart, while the stored record and
        // the key file carry over.
        keyList = boost::make_shared<KeyListImpl>();
        TestApplication::instance().setKeyList(keyList);
        controller = boost::make_shared<AuthTokenController>(session, scheduler);
        session->setMiddlewareTokenController(controller);
    };
    restart();
    ASSERT_FALSE(keyList->isLoaded());
    controller->getToken()->setCredentials(Credentials("alice", "wrong"));
    // The offline check is done when the call returns, so no wait follows. A wrong password adds
    // no report: the single one is from the online login.
    controller->tryValidateOffline();
    EXPECT_FALSE(controller->getToken()->isOfflineAuthenticated());
    EXPECT_EQ(session->tokenReports().size(), 1u);

    // The upper-case name must match the record stored for "alice".
    controller->getToken()->setCredentials(Credentials("ALICE", kPassword));
    controller->tryValidateOffline();
    EXPECT_TRUE(controller->getToken()->isOfflineAuthenticated());
    EXPECT_TRUE(keyList->isLoaded());
    ASSERT_EQ(session->tokenReports().size(), 2u);
    EXPECT_TRUE(lastReport()->success);
    EXPECT_FALSE(lastReport()->online);

    // The device key from the server opens the backup copy when the
    // keychain's copy no longer does.
    const auto deviceKey = Zyr::Crypto::decodeKeyBase64(model.deviceKeyFor("alice", devicePart()));
    ASSERT_TRUE(deviceKey);
    const StoredCredentialsDataPtr record = stored->loadCredentialsData(config);
    // Swaps the keychain's copy for one that does not open the key file and leaves the backup copy
    // alone, so the backup has to be used.
    record->setString("DeviceEncryptedKeyFileKeyBase64", Zyr::Crypto::encodeKeyBase64(Zyr::Crypto::generateKey("x")));
    stored->storeCredentialsData(config, record);
    restart();
    // The wrong password rules out the route through the password key, so a success here comes
    // from the device key. The key is cloned because it is needed again below.
    EXPECT_TRUE(controller->tryToLoadKeys(deviceKey->clone(), Credentials("alice", "not the password")));
    EXPECT_EQ(log.matching("Decrypted key list with backup deviceKey").size(), 1u);

    // With the record and the backup both gone, neither the right device key nor the right
    // password helps: each one opens a stored copy of the key file's key, and no copy is left.
    stored->clear(config);
    boost::filesystem::remove(StoredCredentials::getDeviceKeyBackupPath(config->getKeychainKey()));
    restart();
    EXPECT_FALSE(controller->tryToLoadKeys(deviceKey->clone(), Credentials("alice", kPassword)));
    EXPECT_EQ(log.matching("Could not retrieve password key from the keychain").size(), 1u);
    EXPECT_EQ(log.matching("Could not load the keylist with device or password keys").size(), 1u);
}

} // namespace
