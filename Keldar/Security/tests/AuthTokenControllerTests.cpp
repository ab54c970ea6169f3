// The controller's local side, one class at a time: unlocking the key list,
// the offline login, storing credentials, and the order of the first steps
// of a successful reply. The exchange with a server is shown end to end
// against the loopback server in the platform's tests.

#include "Keldar/Security/AuthTokenController.h"

#include "Keldar/Security/Crypto.h"
#include "Keldar/InstallID.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/ServerModelImpl/tests/FakeSecurityPolicy.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/make_shared.hpp>
#include <cryptopp/osrng.h>
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace VelmorTest;
using Zyr::Crypto::AesKey;

AesKey randomKey()
{
    CryptoPP::AutoSeededRandomPool random;
    AesKey key;
    random.GenerateBlock(key.data(), key.size());
    return key;
}

class AuthTokenControllerTest : public ::testing::Test {
protected:
    AuthTokenControllerTest()
    {
        Zyr::ChannelContainer::GetChannel("AuthTokenController")->SetThreshold(Zyr::Channel::DEBUG);
        policy->allowCachedCredentials = true;
        policy->allowOfflineLogin = true;
        server->securityPolicy = policy;
        server->setConfig(config);
        server->setMiddlewareTokenController(controller);
        TestApplication& app = TestApplication::instance();
        app.setServer(server);
        app.setKeyList(keyList);
        app.setStoredCredentials(stored);
    }

    // What a login of this user stored: the key-file key wrapped with the
    // password key and, when given, with the device-side key.
    void storeLogin(const std::string& password, std::optional<AesKey> deviceWrapped)
    {
        AuthToken token;
        stored->storeCredentials(config, "alice", password,
                                 *keyList->getKeyFileKeyEncryptedWith(Zyr::Crypto::generateKey(password)),
                                 deviceWrapped, token, *policy);
    }

    bool logged(const std::string& text) const { return !log.matching(text).empty(); }

    CoreLogCapture log;
    boost::shared_ptr<FakeSecurityPolicy> policy = boost::make_shared<FakeSecurityPolicy>(true);
    boost::shared_ptr<FakeServerConfig> config = boost::make_shared<FakeServerConfig>("ServerConfig-1-token", policy);
    boost::shared_ptr<FakeKeyList> keyList = boost::make_shared<FakeKeyList>(false);
    boost::shared_ptr<InMemoryStoredCredentials> stored = boost::make_shared<InMemoryStoredCredentials>();
    boost::shared_ptr<FakeServer> server = boost::make_shared<FakeServer>();
    ManualScheduler scheduler;
    AuthTokenControllerPtr controller = boost::make_shared<AuthTokenController>(server, scheduler);
};

TEST_F(AuthTokenControllerTest, HoldsOneTokenWhoseCredentialsItHandsOutAndInvalidates)
{
    const AuthTokenPtr token = controller->getToken();
    token->setCredentials(Credentials("Alice", "Secret"));
    token->setOfflineAuthenticated(true);
    EXPECT_EQ(controller->getToken(), token);
    EXPECT_EQ(controller->getCurrentUsername(), "alice");
    EXPECT_EQ(controller->getCurrentPassword(), "Secret");
    EXPECT_FALSE(controller->isLoggingIn());

    controller->invalidate();
    EXPECT_EQ(controller->getToken(), token);
    EXPECT_EQ(controller->getCurrentUsername(), "");
    EXPECT_EQ(controller->getCurrentPassword(), "");
    EXPECT_FALSE(token->isAuthenticated());
}

// Which stored key opens the list: the device key, its backup copy, then the
// password; the first that works wins and is named in the log.
TEST_F(AuthTokenControllerTest, KeysAreTriedDeviceKeyThenBackupThenPassword)
{
    struct Case {
        const char* name;
        bool alreadyLoaded;
        bool deviceKeyGiven;
        bool deviceCopyOpens; // the device-wrapped copy is wrapped with the device key
        bool backupOpens;     // a backup wrapped with the device key exists
        bool passwordStored;  // the password-wrapped copy exists (with the right password)
        bool loaded;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"already loaded", true, true, false, false, false, true, {"KeyList is already loaded."}},
        {"device key", false, true, true, false, true, true, {"Decrypted key list with deviceKey"}},
        {"backup only", false, true, false, true, true, true, {"Decrypted key list with backup deviceKey"}},
        {"password only", false, true, false, false, true, true, {"Decrypted key list with password"}},
        {"no device key", false, false, true, true, true, true, {"Decrypted key list with password"}},
        {"nothing stored, device key",
         false,
         true,
         false,
         false,
         false,
         false,
         {"Could not retrieve password key from the keychain", "Could not load the keylist with device or password keys"}},
        {"nothing stored",
         false,
         false,
         false,
         false,
         false,
         false,
         {"Could not retrieve password key from the keychain", "Could not load the keylist with password keys"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyList = boost::make_shared<FakeKeyList>(c.alreadyLoaded);
        TestApplication::instance().setKeyList(keyList);
        stored->clear(config);
        boost::filesystem::remove(StoredCredentials::getDeviceKeyBackupPath(config->getKeychainKey()));
        const AesKey deviceKey = randomKey();
        const AesKey otherKey = randomKey();
        if (c.passwordStored || c.deviceCopyOpens) {
            // Without the password-wrapped copy, the record gets one under
            // another password, which does not open the list.
            storeLogin(c.passwordStored ? "pw" : "other",
                       keyList->getKeyFileKeyEncryptedWith(c.deviceCopyOpens ? deviceKey : otherKey));
        }
        if (c.backupOpens)
            stored->storeDeviceEncryptedKeyBackup(config, *keyList->getKeyFileKeyEncryptedWith(deviceKey));
        else if (c.passwordStored || c.deviceCopyOpens)
            stored->storeDeviceEncryptedKeyBackup(config, *keyList->getKeyFileKeyEncryptedWith(otherKey));

        CoreLogCapture caseLog;
        const bool loaded = controller->tryToLoadKeys(
            c.deviceKeyGiven ? std::optional<AesKey>(deviceKey.clone()) : std::nullopt, Credentials("alice", "pw"));
        EXPECT_EQ(loaded, c.loaded);
        EXPECT_EQ(keyList->isLoaded(), c.loaded);
        for (const std::string& line : c.lines)
            EXPECT_EQ(caseLog.matching(line).size(), 1u) << line;
    }
}

TEST_F(AuthTokenControllerTest, OfflineValidationMatchesTheStoredHashesAndUnlocksTheKeys)
{
    storeLogin("pw", std::nullopt);
    struct Case {
        const char* user;
        const char* password;
        bool keysOpen;
        bool offline;
    };
    const std::vector<Case> cases{
        {"ALICE", "pw", true, true},  // the user name is compared in lower case
        {"alice", "PW", true, false}, // the password is compared exactly
        {"", "pw", true, false},
        {"alice", "", true, false},
        {"alice", "pw", false, false}, // right credentials, but the key file does not open
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        const auto lockedKeyList = boost::make_shared<FakeKeyList>(false);
        TestApplication::instance().setKeyList(c.keysOpen ? KeyListPtr(keyList) : KeyListPtr(lockedKeyList));
        keyList->setLoaded(false);
        const auto reportsBefore = server->tokenReports().size();
        controller->getToken()->setCredentials(Credentials(c.user, c.password));
        controller->getToken()->setOfflineAuthenticated(true);

        controller->tryValidateOffline();
        EXPECT_EQ(controller->getToken()->isOfflineAuthenticated(), c.offline);
        const auto reports = server->tokenReports();
        ASSERT_EQ(reports.size(), reportsBefore + (c.offline ? 1 : 0));
        if (c.offline) {
            EXPECT_TRUE(reports.back().success);
            EXPECT_FALSE(reports.back().online);
            EXPECT_TRUE(reports.back().reason.empty());
        }
    }
    EXPECT_TRUE(logged("Offline validation succeeded, but key loading failed using stored credentials for user:alice"));
    EXPECT_TRUE(logged("Offline validation failed using stored credentials for user:alice"));
}

TEST_F(AuthTokenControllerTest, StoringMakesKeysWhenNoneAreLoadedAndRewritesTheUserNameOnlyWhenItDiffers)
{
    config->setUsername("alice");
    const auto token = boost::make_shared<AuthToken>();
    controller->storeCredentials(config, std::nullopt, Credentials("Alice", "pw"), token, policy);
    EXPECT_EQ(keyList->generateCalls.load(), 1);
    EXPECT_EQ(keyList->saveCalls.load(), 1);
    EXPECT_EQ(config->getUsername(), "alice");
    EXPECT_TRUE(stored->compare(config, Credentials("alice", "pw")));
    const auto wrapped = stored->getPasswordEncryptedKeyFileKey(config);
    ASSERT_TRUE(wrapped);
    EXPECT_TRUE(*wrapped == *keyList->getKeyFileKeyEncryptedWith(Zyr::Crypto::generateKey("pw")));

    controller->storeCredentials(config, std::nullopt, Credentials("Bob", "pw2"), token, policy);
    EXPECT_EQ(keyList->generateCalls.load(), 1);
    EXPECT_EQ(config->getUsername(), "bob");
}

// A key list that knows no key-file key cannot wrap it: storing anything
// then would leave a key file nobody can open again.
TEST_F(AuthTokenControllerTest, NothingIsStoredWhenTheKeyFileKeyCannotBeWrapped)
{
    class NoKeyFileKey : public FakeKeyList {
    public:
        NoKeyFileKey() : FakeKeyList(true) {}
        std::optional<AesKey> getKeyFileKeyEncryptedWith(const AesKey&) const override { return std::nullopt; }
    };
    const auto unwrappable = boost::make_shared<NoKeyFileKey>();
    TestApplication::instance().setKeyList(unwrappable);
    controller->storeCredentials(config, std::nullopt, Credentials("alice", "pw"),
                                 boost::make_shared<AuthToken>(), policy);
    EXPECT_FALSE(stored->loadCredentialsData(config));
    EXPECT_EQ(unwrappable->saveCalls.load(), 0);
    EXPECT_TRUE(logged("The key-file key could not be wrapped"));
}

// A switch to another server is committed by the accepted login, before that
// server's keys are unlocked.
TEST_F(AuthTokenControllerTest, ASuccessfulReplyCompletesTheServerSwitchBeforeUnlockingKeys)
{
    class SwitchWatchingKeyList : public FakeKeyList {
    public:
        SwitchWatchingKeyList() : FakeKeyList(true) {}
        bool isLoaded() const override
        {
            if (!asked.exchange(true))
                switchesAtFirstQuestion = TestApplication::instance().completedSwitches().size();
            return FakeKeyList::isLoaded();
        }
        mutable std::atomic<bool> asked{false};
        mutable std::size_t switchesAtFirstQuestion = 0;
    };
    const auto watching = boost::make_shared<SwitchWatchingKeyList>();
    TestApplication::instance().setKeyList(watching);
    policy->allowCachedCredentials = false;
    const Credentials credentials("alice", "pw");
    controller->getToken()->setCredentials(credentials);
    const std::size_t before = TestApplication::instance().completedSwitches().size();

    controller->jsonResponse(JsonWrapper::make(R"({"success": true, "sessionId": "S", "ttl": 900000})"), credentials);

    ASSERT_EQ(TestApplication::instance().completedSwitches().size(), before + 1);
    EXPECT_EQ(TestApplication::instance().completedSwitches().back(), server);
    EXPECT_TRUE(watching->asked.load());
    EXPECT_EQ(watching->switchesAtFirstQuestion, before + 1);
    ASSERT_EQ(server->tokenReports().size(), 1u);
    EXPECT_TRUE(server->tokenReports().front().success);
}

TEST_F(AuthTokenControllerTest, ARefusedOrStaleReplyCompletesNoSwitch)
{
    const Credentials credentials("alice", "pw");
    controller->getToken()->setCredentials(credentials);
    // The application outlives the test: counted from here.
    const std::size_t before = TestApplication::instance().completedSwitches().size();
    controller->jsonResponse(JsonWrapper::make(R"({"success": true, "sessionId": "S"})"), Credentials("bob", "pw"));
    controller->jsonResponse(JsonWrapper::make(R"({"success": false, "loginStatus": "USER_DISABLED"})"), credentials);
    EXPECT_EQ(TestApplication::instance().completedSwitches().size(), before);
    EXPECT_TRUE(logged("Login response for old credentials - ignoring"));
}

// A start that throws leaves no pending login behind, so the next login is
// sent; a login while one is pending is refused with a warning.
TEST_F(AuthTokenControllerTest, AStartThatThrowsLeavesLaterLoginsFree)
{
    std::atomic<int> made{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server->testFactory()->onMake = [&made, released](const boost::shared_ptr<TestRequest>& request) {
        TestRequest::Script script;
        if (made++ == 0) {
            script.startError = std::make_exception_ptr(std::runtime_error("transport refused"));
        } else {
            // Held until the test has tried again, then a server error.
            script.code = 500;
            script.chunks = {"busy"};
            script.beforeChunk = [released](std::size_t) { released.wait(); };
        }
        request->play(script);
    };
    controller->getToken()->setCredentials(Credentials("alice", "pw"));

    EXPECT_THROW(controller->tryValidateOnline(), std::runtime_error);
    EXPECT_FALSE(controller->isLoggingIn());
    const auto refused = server->testFactory()->lastRequest();
    EXPECT_EQ(refused->getSignals().failure.num_slots(), 0u);

    controller->tryValidateOnline();
    EXPECT_TRUE(controller->isLoggingIn());
    controller->tryValidateOnline();
    EXPECT_EQ(server->testFactory()->paths(),
              (std::vector<std::string>{RequestFactory::LoginPath, RequestFactory::LoginPath}));
    EXPECT_EQ(server->testFactory()->lastRequest()->starts.load(), 1);
    EXPECT_EQ(server->testFactory()->lastRequest()->getTimeout(), RequestFactory::LoginTimeoutSeconds);
    EXPECT_EQ(log.matching("Tried to validate while a validation (").size(), 1u);

    release.set_value();
    EXPECT_TRUE(pumpMainLoopUntil([&] { return !controller->isLoggingIn(); }));
    ASSERT_EQ(server->tokenReports().size(), 1u);
    EXPECT_EQ(server->tokenReports().front().reason, "ERROR");
}

// A sign-out drops the login under way at once; that login closing later
// leaves the next sign-in's login pending.
TEST_F(AuthTokenControllerTest, ASignOutDropsTheLoginUnderWayAndItsLateCloseLeavesTheNextOnePending)
{
    std::atomic<int> made{0};
    std::promise<void> releaseFirst;
    std::promise<void> releaseSecond;
    std::shared_future<void> first = releaseFirst.get_future().share();
    std::shared_future<void> second = releaseSecond.get_future().share();
    server->testFactory()->onMake = [&made, first, second](const boost::shared_ptr<TestRequest>& request) {
        TestRequest::Script script;
        script.code = 500;
        script.chunks = {"busy"};
        const std::shared_future<void> held = made++ == 0 ? first : second;
        script.beforeChunk = [held](std::size_t) { held.wait(); };
        request->play(script);
    };
    controller->getToken()->setCredentials(Credentials("alice", "pw"));
    controller->tryValidateOnline();
    ASSERT_TRUE(controller->isLoggingIn());
    const auto dropped = server->testFactory()->lastRequest();
    // Connected after the controller's own, so it runs after them.
    std::atomic<bool> droppedClosed{false};
    dropped->getSignals().closed.connect([&droppedClosed](const RequestPtr&) { droppedClosed = true; });

    controller->invalidate();
    EXPECT_FALSE(controller->isLoggingIn());

    controller->getToken()->setCredentials(Credentials("alice", "pw2"));
    controller->tryValidateOnline();
    ASSERT_EQ(made.load(), 2);
    releaseFirst.set_value();
    EXPECT_TRUE(pumpMainLoopUntil([&] { return droppedClosed.load(); }));
    EXPECT_TRUE(controller->isLoggingIn()) << "the first login's close ended the second";

    releaseSecond.set_value();
    EXPECT_TRUE(pumpMainLoopUntil([&] { return !controller->isLoggingIn(); }));
}

TEST_F(AuthTokenControllerTest, ADeviceInformationUpdateThatCannotStartIsLoggedAndDropped)
{
    struct Case {
        std::exception_ptr error;
        const char* line;
    };
    const std::vector<Case> cases{
        {std::make_exception_ptr(Request::PostDataNotFound()), "updateDeviceInfoRequest could not read post data"},
        {std::make_exception_ptr(std::runtime_error("no transport")), "updateDeviceInfoRequest could not start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        server->testFactory()->onMake = [&c](const boost::shared_ptr<TestRequest>& request) {
            TestRequest::Script script;
            script.startError = c.error;
            request->play(script);
        };
        CoreLogCapture caseLog;
        EXPECT_NO_THROW(controller->updateDeviceInfo());
        EXPECT_EQ(caseLog.matching(c.line).size(), 1u);
        const auto request = server->testFactory()->lastRequest();
        EXPECT_EQ(request->getUrl(), "https://velmor.example/device/authorization/updateInfo/"
                                         + InstallID::sharedInstance().getDevicePart());
        EXPECT_EQ(request->getScrambledPostDataFile().parent_path().filename(), "updateDeviceInfo2");
        // Its slots are gone: nothing holds the controller any more.
        EXPECT_EQ(request->getSignals().closed.num_slots(), 0u);
    }
}

} // namespace
