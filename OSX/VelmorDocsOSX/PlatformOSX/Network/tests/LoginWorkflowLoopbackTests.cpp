// The login state's login action end to end: a real session of the loopback
// device-API server whose policy came from the server before (so no policy
// refresh, unless a test makes it a first login), the version resource of
// the server, and the session's own offline and online validation, which
// opens the data store.

#include "Keldar/Data/tests/FakeDeviceInfo.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/Workflow/LoginWorkflowController.h"
#include "Keldar/UserPreferences.h"
#include "Keldar/Workflow/tests/RecordingLoginWorkflow.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoggedInStoreTest.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"
#include "TestSupport/Loopback/ServerVersionModel.h"

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

// The fixture registers "alice" with this password and attempt() puts the same one into the token,
// so the two uses must stay equal for a login to succeed.
const std::string kLoginActionPassword = "Beacon-Quill-64";

class FormsEditionDevice : public FakeDeviceInfo {
public:
    ServerModel::Product getProduct() const override { return ServerModel::Product_VELMORFORMS; }
};

// Each test shapes the server's answers, calls attempt() and pumps the main loop until an expected
// event has been processed. The results are then read from two logs: the events the application
// processed and the requests the server received. The base's startOnline() and login() are not
// used, since they validate the token directly and would bypass the controller.
class LoginWorkflowLoopbackTest : public LoggedInStoreTest {
protected:
    LoginWorkflowLoopbackTest() : LoggedInStoreTest(kLoginActionPassword)
    {
        // Installed before the controller is constructed, so that no workflow can be made ahead of
        // the recording maker.
        RecordingLoginWorkflow::install(&workflow);
        controller = std::make_unique<LoginWorkflowController>();
    }
    ~LoginWorkflowLoopbackTest() override
    {
        // Work still queued may use the session, the controller or the models, so it runs out
        // while they all exist.
        drainNamedQueues();
        DeviceInfo::replaceSharedInstance(nullptr);
        // The session is null here when a test has already called stopSession() itself.
        if (session) {
            session->shutdownDatastore();
        }
        // Left to the base destructors this would come too late: versions, which answers the
        // session's requests, is destroyed as soon as this body ends. The bases call stopSession()
        // again, find no session, and only drain the queues and clear the application's server.
        stopSession();
        controller.reset();
        LoginWorkflow::setMaker({});
    }

    // The session of an attempt, as Application::login makes it, and the
    // attempt handed to the login state.
    void attempt()
    {
        // Every attempt gets a new session but the same config, so a policy saved in config
        // beforehand is the one the new session starts from.
        session = ServerImpl::make(config, scheduler);
        app.setServer(session);
        const AuthTokenPtr token = session->getMiddlewareTokenController()->getToken();
        token->setCredentials(Credentials("alice", kLoginActionPassword));
        // The credentials must be on the token before the event carries it to the controller.
        // Nothing here waits for the outcome, so the caller has to pump the main loop.
        controller->event(LoginStatus::AttemptLogin(token));
    }

    // The device has never had the server's policy: only the built-in one,
    // and no stored tag.
    void makeFirstLogin()
    {
        // Overwrites the server policy that LoopbackLogin saved in its constructor. Call it before
        // attempt(), which makes the session from this config.
        config->saveSecurityPolicy(SecurityPolicy::make(), "");
        // A failed ASSERT returns from this function only, which is why callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(config->getSecurityPolicyEtag().empty());
        // Starts as false so that a true value after the login can only have been set by that
        // login.
        app.getUserPreferences()->setShowGettingStartedAtLogin(false);
    }

    // Counts events of type E or derived from it over the application's whole log, not just since
    // the last attempt. A test with several attempts must compare with a count taken before the
    // attempt.
    template <class E>
    std::size_t fedCount() const
    {
        std::size_t count = 0;
        for (const EventPtr& event : app.processedEvents()) {
            if (boost::dynamic_pointer_cast<E>(event)) {
                ++count;
            }
        }
        return count;
    }
    template <class E>
    bool fed() const
    {
        return fedCount<E>() > 0;
    }

    // "METHOD path" of each request the server received, without queries.
    std::vector<std::string> received() const
    {
        std::vector<std::string> lines;
        for (const RecordedRequest& request : server.requests()) {
            // Without a '?' find() gives npos and substr() keeps the whole target; "/a/b?x=1"
            // becomes "/a/b".
            lines.push_back(request.method + " " + request.target.substr(0, request.target.find('?')));
        }
        return lines;
    }

    ServerVersionModel versions{server};
    boost::shared_ptr<RecordingLoginWorkflow> workflow;
    std::unique_ptr<LoginWorkflowController> controller;
};

} // namespace

TEST_F(LoginWorkflowLoopbackTest, TheVersionIsAskedBeforeTheLoginAndTheStoreOpens)
{
    attempt();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return fed<ServerStatus::DataStoreAvailable>(); }, 30s));
    const std::vector<std::string> requests = received();
    const auto version = std::find(requests.begin(), requests.end(), "GET /device/authorization/version");
    const auto login = std::find(requests.begin(), requests.end(), "POST /device/authorization/login");
    // Both must be found before the comparisons below: end() would make the order meaningless, and
    // the policy count would run over the whole log.
    ASSERT_NE(version, requests.end());
    ASSERT_NE(login, requests.end());
    EXPECT_LT(version, login);
    // No refresh before the login; the online session's own may follow it.
    EXPECT_EQ(std::count(requests.begin(), login, "GET /device/security/policy"), 0);
    EXPECT_FALSE(fed<LoginStatus::LoginFailure>());
}

TEST_F(LoginWorkflowLoopbackTest, ALoginWaitsForAHeldVersionReply)
{
    // Held before the attempt, since a reply already sent could no longer be kept back.
    versions.hold();
    attempt();
    // Once the version request is waiting at the server, the absence of a login request shows that
    // the login waits for the reply, not merely that the attempt has not got that far.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return versions.waitingHeld(); }, 30s));
    const std::vector<std::string> before = received();
    EXPECT_EQ(std::count(before.begin(), before.end(), "POST /device/authorization/login"), 0);
    EXPECT_FALSE(fed<ServerStatus::DataStoreAvailable>());

    // The same attempt carries on from here; no second one is made.
    versions.release();
    EXPECT_TRUE(pumpMainLoopUntil([&] { return fed<ServerStatus::DataStoreAvailable>(); }, 30s));
}

TEST_F(LoginWorkflowLoopbackTest, WithoutTheVersionResourceTheLoginGoesOn)
{
    versions.setAnswer(ServerVersionModel::Answer::NotFound);
    attempt();
    EXPECT_TRUE(pumpMainLoopUntil([&] { return fed<ServerStatus::DataStoreAvailable>(); }, 30s));
}

TEST_F(LoginWorkflowLoopbackTest, TheFormsEditionRefusesAServerBeforeVersionFour)
{
    FormsEditionDevice forms;
    DeviceInfo::replaceSharedInstance(&forms);
    // 3.8.2 is below the 4.0 that the forms edition needs, so the attempt must end before any
    // credentials are sent.
    versions.setVersion("3.8.2");
    attempt();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return fed<LoginStatus::LoginFailure>(); }, 30s));
    drainNamedQueues();
    const std::vector<std::string> requests = received();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "POST /device/authorization/login"), 0);
    // Ends up as the last failure in the log. It cannot be null below, because the wait above has
    // already seen one.
    boost::shared_ptr<LoginStatus::LoginFailure> failure;
    for (const EventPtr& event : app.processedEvents()) {
        if (auto found = boost::dynamic_pointer_cast<LoginStatus::LoginFailure>(event)) {
            failure = found;
        }
    }
    EXPECT_EQ(failure->getLoginStatus(), LoginStatus::LoginFailure::SERVER_UNAVAILABLE);
    EXPECT_EQ(failure->getMessage(), "VelmorDocs Server must be at least version 4.0 to use VelmorForms.");
}

TEST_F(LoginWorkflowLoopbackTest, AServerThatStoppedAnswersNoVersionAndTheLoginFails)
{
    server.stopListening();
    attempt();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return fed<LoginStatus::LoginFailure>(); }, 60s));
    drainNamedQueues();
    // Every failure in the log must have this status, and the wait above guarantees that the loop
    // checks at least one.
    for (const EventPtr& event : app.processedEvents()) {
        if (auto failure = boost::dynamic_pointer_cast<LoginStatus::LoginFailure>(event)) {
            EXPECT_EQ(failure->getLoginStatus(), LoginStatus::LoginFailure::SERVER_UNAVAILABLE);
        }
    }
    EXPECT_FALSE(fed<ServerStatus::DataStoreAvailable>());
    // The server listens again before the fixture's destructor shuts the session down.
    server.resumeListening();
}

TEST_F(LoginWorkflowLoopbackTest, AFirstLoginFetchesThePolicyWithoutASessionThenTheVersionThenLogsIn)
{
    SecurityPolicyModel policies{server, model};
    ASSERT_NO_FATAL_FAILURE(makeFirstLogin());
    attempt();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return fed<ServerStatus::DataStoreAvailable>(); }, 30s));
    drainNamedQueues();
    EXPECT_FALSE(fed<LoginStatus::LoginFailure>());
    EXPECT_EQ(fedCount<ServerStatus::DataStoreAvailable>(), 1u);
    EXPECT_TRUE(session->isFirstTimeLoginToServer());
    EXPECT_TRUE(app.getUserPreferences()->isShowGettingStartedAtLogin());

    // The first three requests; the session may refresh the policy again
    // once it is online.
    const std::vector<std::string> requests = received();
    // Guards the begin() + 3 below, which would run past the end of a shorter log.
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + 3),
              (std::vector<std::string>{"GET /device/security/policy", "GET /device/authorization/version",
                                        "POST /device/authorization/login"}));
    // The first entry is the policy request, as the comparison above has just checked.
    EXPECT_FALSE(server.requests().front().header("Cookie")) << "asked before any session existed";
    // The server's policy is the one the login went on with.
    EXPECT_TRUE(session->getSecurityPolicy()->isServerPolicy());
}

// A 500 for the policy ends the attempt before the version is even asked for, while a 304 lets the
// login continue although only the built-in policy is stored.
TEST_F(LoginWorkflowLoopbackTest, AFirstLoginStopsAtAFailedPolicyAndGoesOnAfterANotModifiedOne)
{
    struct PolicyCase {
        int status;
        bool logsIn;
    };
    // The success branch waits with fed(), which any earlier DataStoreAvailable would satisfy.
    // That works because only the last case logs in; another such case would need a count taken
    // before its attempt, as failures is.
    for (const PolicyCase& policyCase : {PolicyCase{500, false}, PolicyCase{304, true}}) {
        SCOPED_TRACE(policyCase.status);
        ASSERT_NO_FATAL_FAILURE(makeFirstLogin());
        server.reply("GET", SecurityPolicyModel::PolicyPath, Reply::text(policyCase.status, ""));
        // The request log runs on across the cases, so this marks where the current case's
        // requests begin.
        const std::size_t sent = server.requests().size();
        const std::size_t failures = fedCount<LoginStatus::LoginFailure>();
        attempt();
        if (policyCase.logsIn) {
            ASSERT_TRUE(pumpMainLoopUntil([&] { return fed<ServerStatus::DataStoreAvailable>(); }, 30s));
            EXPECT_EQ(fedCount<LoginStatus::LoginFailure>(), failures);
        } else {
            ASSERT_TRUE(
                pumpMainLoopUntil([&] { return fedCount<LoginStatus::LoginFailure>() > failures; }, 30s));
            drainNamedQueues();
            // Looks at the last event after the queues are drained, so the check also requires
            // that nothing was processed after the failure.
            const auto failure
                = boost::dynamic_pointer_cast<LoginStatus::LoginFailure>(app.processedEvents().back());
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->getLoginStatus(), LoginStatus::LoginFailure::SERVER_UNAVAILABLE);
            EXPECT_EQ(failure->getMessage(), "Error connecting to server (response code 500)");
            const std::vector<std::string> requests = received();
            EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(sent), requests.end()),
                      std::vector<std::string>{"GET /device/security/policy"});
        }
        EXPECT_TRUE(session->isFirstTimeLoginToServer());
        if (session) {
            session->shutdownDatastore();
        }
        // Ends this case's session before the next attempt() puts a new one in its place.
        stopSession();
    }
}
