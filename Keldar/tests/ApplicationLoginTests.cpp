// Logging in: the configuration and credentials chosen before anything
// changes, a login to another server held as a pending switch until the
// server accepts it, and the automatic login with stored credentials.

#include "Keldar/ClientConfig.h"
#include "Keldar/LoginState.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/StoredCredentialsData.h"
#include "Keldar/Server/AuthToken.h"
#include "Keldar/Server/tests/TestRequest.h"
#include "Keldar/Workflow/ConfigStatus.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/tests/ApplicationTestSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/ServerAddress.h"
#include "Ostrum/Time.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>

namespace {

using namespace VelmorTest;

// The tests compare these texts directly with getCurrentServerUrl() and getUrl(), so they have to
// be written in the form in which those return an address.
const std::string CurrentUrl = "https://files.example.org/velmor";
const std::string OtherUrl = "https://other.example.org";

class ApplicationLoginTest : public ApplicationTest {
protected:
    // Runs before each test body, since the helpers and tests use the client configuration
    // straight away.
    ApplicationLoginTest() { app.init(); }

    // Makes the configuration of the address current (nothing to wipe yet)
    // with stored credentials and a data folder.
    ServerConfigPtr configured(const std::string& url)
    {
        const ServerConfigPtr config = ServerConfig::make(ServerAddress::make(url));
        app.getClientConfig()->setCurrentServerConfig(config, true);
        const StoredCredentialsDataPtr data = StoredCredentialsData::make();
        data->setUsername("jsmith");
        data->setPassword("stored-Pa55");
        credentials->storeCredentialsData(config, data);
        // The file serves as a marker: it is still there while a switch is pending and gone after
        // a real wipe.
        seedDataStoreFile();
        return app.getCurrentServerConfig();
    }

    // Null when there is no server or when it is not a TestServer.
    boost::shared_ptr<TestServer> server() const { return boost::dynamic_pointer_cast<TestServer>(app.getServer()); }
    // Needs a current session with a token, as nothing on the way is checked for null.
    std::string tokenUser() const
    {
        return app.getServer()->getMiddlewareTokenController()->getToken()->getCredentials().getUser();
    }
};

TEST_F(ApplicationLoginTest, TheCurrentAddressMakesANewSessionAndLeavesTheConfigurationFileAsItWas)
{
    configured(CurrentUrl);
    const std::string before = readFile(ClientConfig::getClientConfigFilePath());

    ASSERT_TRUE(app.login("jsmith", "pw", ServerAddress::make(CurrentUrl)));
    // Holding the first server keeps it alive, so its shutdown count can still be read and the
    // second server cannot reuse its address, which would upset the comparison below.
    const boost::shared_ptr<TestServer> first = server();
    ASSERT_TRUE(app.login("jsmith", "pw", ServerAddress::make(CurrentUrl)));
    ASSERT_TRUE(server());
    EXPECT_NE(server(), first);
    // The second login shuts down the session it replaces, exactly once, and leaves the new one
    // running.
    EXPECT_EQ(first->shutdownCalls.load(), 1);
    EXPECT_EQ(server()->shutdownCalls.load(), 0);
    EXPECT_EQ(server()->deviceStatusChecks.load(), 1);
    EXPECT_EQ(tokenUser(), "jsmith");
    EXPECT_EQ(server()->getConfig(), app.getCurrentServerConfig());
    EXPECT_EQ(readFile(ClientConfig::getClientConfigFilePath()), before);
    EXPECT_TRUE(app.wipeCalls().empty());
    // The workflow took each attempt on this thread.
    const auto calls = RecordingStateMachine::last()->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "LoginStatus::AttemptLogin"), 2);
}

TEST_F(ApplicationLoginTest, TheUserNameIsChosenBeforeAnythingChanges)
{
    // No configuration and no address: nothing to log in to.
    EXPECT_FALSE(app.login("jsmith", "pw", ServerAddressPtr()));
    EXPECT_FALSE(app.getServer());

    const ServerConfigPtr config = configured(CurrentUrl);
    ASSERT_TRUE(app.login("jsmith", "pw", ServerAddressPtr()));
    const ServerPtr session = app.getServer();
    // An empty name is refused although the stored credentials contain one. Both refusals come
    // before any change: the session stays the same object, is not shut down, and the other
    // address does not become current.
    EXPECT_FALSE(app.login("", "pw", ServerAddressPtr()));
    EXPECT_FALSE(app.login("", "pw", ServerAddress::make(OtherUrl)));
    EXPECT_EQ(app.getServer(), session);
    EXPECT_FALSE(session->isShutdown());
    EXPECT_EQ(app.getClientConfig()->getCurrentServerUrl(), CurrentUrl);

    // A forced user name wins over what was typed.
    config->setForcedUsername("service-account");
    ASSERT_TRUE(app.login("", "pw", ServerAddressPtr()));
    EXPECT_EQ(tokenUser(), "service-account");
}

TEST_F(ApplicationLoginTest, ALoginToAnotherServerChangesNothingUntilTheServerAcceptsIt)
{
    const ServerConfigPtr current = configured(CurrentUrl);
    ASSERT_TRUE(app.login("asmith", "pw", ServerAddress::make(OtherUrl)));
    // The candidate is already the application's server and carries the other configuration, while
    // the client configuration still names the old one. Only completeServerSwitch() brings the two
    // together.
    const ServerPtr candidate = app.getServer();
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->getConfig()->getUrl(), OtherUrl);

    // Refused (no completion): the old server keeps everything.
    EXPECT_EQ(app.getClientConfig()->getCurrentServerUrl(), CurrentUrl);
    EXPECT_TRUE(boost::filesystem::exists(dataStoreFile()));
    // Asserted because the next line uses the loaded data without a check.
    ASSERT_TRUE(credentials->loadCredentialsData(current));
    EXPECT_EQ(credentials->loadCredentialsData(current)->getPassword(), "stored-Pa55");
    EXPECT_TRUE(app.wipeCalls().empty());

    // The next login drops the pending switch: a late acceptance of the
    // earlier attempt changes nothing.
    ASSERT_TRUE(app.login("jsmith", "pw", ServerAddressPtr()));
    // The login above passes no address, which means the current server, so it leaves no switch
    // pending that this candidate could complete.
    app.completeServerSwitch(candidate);
    EXPECT_EQ(app.getClientConfig()->getCurrentServerUrl(), CurrentUrl);
    EXPECT_TRUE(app.wipeCalls().empty());
}

TEST_F(ApplicationLoginTest, AnAcceptedLoginToAnotherServerWipesBeforeItBecomesCurrent)
{
    const ServerConfigPtr current = configured(CurrentUrl);
    ASSERT_TRUE(app.login("asmith", "pw", ServerAddress::make(OtherUrl)));
    const ServerPtr candidate = app.getServer();

    // Has to exist before the switch completes, or the event would be missed.
    EventRecorder configSet(typeid(ConfigStatus::ConfigSet));
    std::string currentAtWipe;
    // Notes which server is current while the wipe runs. CurrentUrl here and OtherUrl afterwards
    // prove that the old server's data goes before the new configuration takes over.
    app.onWipe = [&] { currentAtWipe = app.getClientConfig()->getCurrentServerUrl(); };
    // Lets the wipe really delete; the checks of the data file and the stored credentials below
    // depend on it.
    app.realWipe = true;
    app.completeServerSwitch(candidate);
    ASSERT_EQ(app.wipeCalls().size(), 1u);
    // This wipe clears the old data but neither removes the configuration nor exits nor logs out,
    // since the new session has to carry on.
    EXPECT_FALSE(app.wipeCalls()[0].removeConfiguration || app.wipeCalls()[0].exit || app.wipeCalls()[0].logOut);
    EXPECT_EQ(currentAtWipe, CurrentUrl);
    EXPECT_EQ(app.getClientConfig()->getCurrentServerUrl(), OtherUrl);
    EXPECT_FALSE(boost::filesystem::exists(dataStoreFile()));
    EXPECT_FALSE(credentials->loadCredentialsData(current));
    EXPECT_TRUE(pumpMainLoopUntil([&] { return configSet.events().size() == 1; }));

    // Only once.
    app.completeServerSwitch(candidate);
    EXPECT_EQ(app.wipeCalls().size(), 1u);
}

// There is no old server whose data would have to be kept until the new one accepts, so no switch
// is held and nothing is wiped.
TEST_F(ApplicationLoginTest, WithNoServerConfiguredTheAddressBecomesCurrentAtOnce)
{
    ASSERT_TRUE(app.login("asmith", "pw", ServerAddress::make(OtherUrl)));
    EXPECT_EQ(app.getClientConfig()->getCurrentServerUrl(), OtherUrl);
    EXPECT_TRUE(app.wipeCalls().empty());
}

TEST_F(ApplicationLoginTest, AnAutomaticLoginLogsTheServerAndTheUserButNeverThePassword)
{
    const ServerConfigPtr config = configured(CurrentUrl);
    config->saveSecurityPolicy(
        SecurityPolicy::make(JsonWrapper::make(R"({"allowAutomaticLogin": true, "backgroundLogoutTime": 60})")), "");
    const std::int64_t now = Time::millisecondsSinceEpoch(Time::currentUTCTime());
    config->getLoginState()->setWasLoggedInAtLastBackgroundOrExit(true);
    // One second passes between leaving and regaining the foreground, far below the policy's limit
    // of 60, so the time away does not stand in the way of the automatic login.
    config->getLoginState()->setBackgroundedTime(now - 1000);
    config->getLoginState()->setForegroundedTime(now);
    // The most detailed level, so the search for the password covers the trace lines as well.
    Zyr::ChannelContainer::GetChannel("Application")->SetThreshold(Zyr::Channel::TRACE);

    CoreLogCapture log;
    const AutomaticLoginResultPtr result = app.maybeLoginWithStoredCredentials();
    EXPECT_TRUE(result->isAttemptingLoginNow());
    EXPECT_FALSE(result->isShouldFocusInputField());
    EXPECT_EQ(tokenUser(), "jsmith");
    EXPECT_EQ(log.matching("Automatically logging in to server " + CurrentUrl + " as jsmith").size(), 1u);
    // Lines logged by work that is still queued have to be in the capture before it is searched.
    ASSERT_TRUE(drainNamedQueues());
    for (const auto& line : log.lines())
        EXPECT_EQ(line.line.find("stored-Pa55"), std::string::npos) << line.line;
}

TEST_F(ApplicationLoginTest, WithoutAutomaticLoginTheScreenAsksOrTheFingerprintIsRequested)
{
    EXPECT_TRUE(app.maybeLoginWithStoredCredentials()->isShouldFocusInputField()); // no configuration

    const ServerConfigPtr config = configured(CurrentUrl);
    // There are stored credentials now, but no policy that allows their use, so the input field is
    // still given the focus.
    const AutomaticLoginResultPtr manual = app.maybeLoginWithStoredCredentials();
    EXPECT_TRUE(manual->isShouldFocusInputField());
    EXPECT_FALSE(manual->isAttemptingLoginNow());

    config->saveSecurityPolicy(
        SecurityPolicy::make(JsonWrapper::make(R"({"allowFingerprintLogin": true, "allowCachedCredentials": true})")),
        "");
    EventRecorder prompts(typeid(LoginStatus::AttemptFingerprintAuth));
    const AutomaticLoginResultPtr fingerprint = app.maybeLoginWithStoredCredentials();
    // Both answers are false in the fingerprint case: no login has begun, and the input field
    // stays without focus because the prompt is requested by an event instead.
    EXPECT_FALSE(fingerprint->isShouldFocusInputField());
    EXPECT_FALSE(fingerprint->isAttemptingLoginNow());
    EXPECT_TRUE(pumpMainLoopUntil([&] { return prompts.events().size() == 1; }));
    // None of the three calls may have started a session.
    EXPECT_FALSE(app.getServer());
}

TEST_F(ApplicationLoginTest, LogoutFeedsTheWorkflowAndDropsAPendingSwitch)
{
    configured(CurrentUrl);
    ASSERT_TRUE(app.login("asmith", "pw", ServerAddress::make(OtherUrl)));
    const ServerPtr candidate = app.getServer();
    app.logout();
    // The logout reaches the state machine through the main loop, so it has to be waited for.
    ASSERT_TRUE(pumpMainLoopUntil([] {
        const auto calls = RecordingStateMachine::last()->calls();
        return std::find(calls.begin(), calls.end(), "AppEvents::Logout") != calls.end();
    }));
    // The candidate was pending until the logout. Accepting it now must not make the other server
    // current.
    app.completeServerSwitch(candidate);
    EXPECT_EQ(app.getClientConfig()->getCurrentServerUrl(), CurrentUrl);
}

// No connection of one session serves another: each new login, the
// logout and the wipe close the transport's connections.
TEST_F(ApplicationLoginTest, EachLoginTheLogoutAndTheWipeCloseTheTransportsConnections)
{
    configured(CurrentUrl);
    // The steps build on each other and share one application, so their order matters: the logout,
    // for example, follows a login whose switch is still pending. A failed ASSERT_TRUE leaves only
    // its lambda, and the loop goes on with the next step.
    const std::vector<std::pair<std::string, std::function<void()>>> steps{
        {"login", [this] { ASSERT_TRUE(app.login("jsmith", "pw", ServerAddress::make(CurrentUrl))); }},
        {"another login", [this] { ASSERT_TRUE(app.login("asmith", "pw", ServerAddress::make(CurrentUrl))); }},
        {"another server", [this] { ASSERT_TRUE(app.login("asmith", "pw", ServerAddress::make(OtherUrl))); }},
        {"logout", [this] { app.logout(); }},
        {"wipe",
         [this] {
             app.realWipe = true;
             app.wipeDevice(false, false, false);
         }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        // The counter keeps running across the steps, so each one is measured from its own start.
        const int before = connectionResets();
        step();
        // At least one, because a step may close the connections more than once.
        EXPECT_GE(connectionResets() - before, 1);
    }
}

TEST_F(ApplicationLoginTest, SettingTheCurrentServerAgainShutsItDownAndKeepsIt)
{
    auto server = boost::make_shared<TestServer>();
    app.setCurrentServer(server);
    // Handing in the same object still counts as replacing the session: it is shut down once but
    // stays the current server.
    app.setCurrentServer(server);
    EXPECT_EQ(server->shutdownCalls.load(), 1);
    EXPECT_EQ(app.getServer(), server);
    // A null server clears the current one.
    app.setCurrentServer(ServerPtr());
    EXPECT_EQ(server->shutdownCalls.load(), 1); // already shut down
    EXPECT_FALSE(app.getServer());
}

} // namespace
