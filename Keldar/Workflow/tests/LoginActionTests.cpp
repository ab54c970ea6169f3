// The login action over a session double whose requests the test answers:
// the real security-policy, device-login and token controllers build them,
// and the session's request factory records their paths in order.

#include "Keldar/Data/tests/FakeDeviceInfo.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/Credentials.h"
#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/Server/AuthToken.h"
#include "Keldar/Server/tests/TestServer.h"
#include "Keldar/ServerModelImpl/DeviceLoginController.h"
#include "Keldar/ServerModelImpl/SecurityPolicyController.h"
#include "Keldar/ServerModelImpl/tests/FakeSecurityPolicy.h"
#include "Keldar/UserPreferences.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/Workflow/LoginWorkflowController.h"
#include "Keldar/Workflow/tests/RecordingLoginWorkflow.h"
#include "Keldar/tests/TestApplication.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

namespace {

using namespace VelmorTest;

// These serve both as keys of the scripted answers, where they are searched for inside a request's
// URL, and as the exact paths the tests compare.
const std::string kPolicyPath = "/device/security/policy";
const std::string kVersionPath = "/device/authorization/version";

// Changes only the product reported, which is what turns on the server version requirement in the
// tests below.
class FormsDeviceInfo : public FakeDeviceInfo {
public:
    ServerModel::Product getProduct() const override { return ServerModel::Product_VELMORFORMS; }
};

// Ties the server, its controllers and the login workflow together so that one attempt() runs the
// whole chain. A test steers it by filling `answers` before the attempt.
class LoginActionTest : public ::testing::Test {
protected:
    LoginActionTest()
    {
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        // The credentials store is put in place before init(), so the application starts with the
        // one in memory.
        app.setStoredCredentials(boost::make_shared<InMemoryStoredCredentials>());
        app.init();
        server->setConfig(config);
        server->securityPolicy = boost::make_shared<const FakeSecurityPolicy>(true);
        // These controllers are built with the server and then stored in it. The destructor takes
        // them out again.
        server->securityPolicyController = boost::make_shared<ServerModel::SecurityPolicyController>(server);
        server->deviceLoginController = boost::make_shared<ServerModel::DeviceLoginController>(server);
        server->setMiddlewareTokenController(boost::make_shared<AuthTokenController>(server));
        // attempt() passes this same token, so the credentials have to be on it before any login.
        server->getMiddlewareTokenController()->getToken()->setCredentials(Credentials("alice", "Tide-Marker-31"));
        // Each request answers as the test scripted its path; others never
        // end.
        server->testFactory()->onMake = [this](const boost::shared_ptr<TestRequest>& request) {
            // Silent unless a scripted path matches. A login request has no script in these tests,
            // so it stays open and the chain rests there.
            TestRequest::Script script;
            script.silent = true;
            // Looked up when a request is made, so a test can change the answers between attempts.
            // The loop does not stop at a match, so the last matching key would win; the two paths
            // used here do not contain each other.
            for (const auto& [path, answer] : answers) {
                if (request->getUrl().find(path) != std::string::npos) {
                    script = answer;
                }
            }
            request->play(script);
        };
        app.setServer(server);
        // Installed before the controller is built on the next line, so that the controller gets
        // the recording workflow.
        RecordingLoginWorkflow::install(&workflow);
        controller = std::make_unique<LoginWorkflowController>();
    }
    ~LoginActionTest() override
    {
        // Silent requests never end by themselves and must be closed. Draining may run work that
        // opens a request, and closing one may queue more work, so the pair is repeated before a
        // final drain.
        drainNamedQueues();
        server->testFactory()->closeOpenRequests();
        drainNamedQueues();
        server->testFactory()->closeOpenRequests();
        drainNamedQueues();
        // The controller goes first, while the maker, the device and the server it worked with are
        // still set.
        controller.reset();
        LoginWorkflow::setMaker({});
        DeviceInfo::replaceSharedInstance(nullptr);
        app.setServer({});
        server->setMiddlewareTokenController({});
        server->securityPolicyController.reset();
        server->deviceLoginController.reset();
    }

    // Without a body there is neither a content type nor a chunk, so reply(404) is a bare status.
    // reply(200, "{}") differs from it: it has a JSON body, but one that names no version.
    static TestRequest::Script reply(int code, const std::string& body = {})
    {
        TestRequest::Script script;
        script.code = code;
        if (!body.empty()) {
            script.headers["Content-Type"] = "application/json";
            script.chunks.push_back(body);
        }
        return script;
    }

    void attempt() { controller->doLoginAction(server->getMiddlewareTokenController()->getToken()); }

    // The paths of the requests made so far, once the chain has stopped at
    // a login request or a fed failure.
    std::vector<std::string> settledPaths()
    {
        // Waits for a last path that is neither the policy nor the version, or for a failure. With
        // no scripts set, the first request can already be the login. The result of the wait is
        // ignored, since the callers check the paths themselves.
        pumpMainLoopUntil([&] {
            const auto paths = server->testFactory()->paths();
            return (!paths.empty() && paths.back() != kPolicyPath && paths.back() != kVersionPath)
                   || lastFailure();
        });
        drainNamedQueues();
        return server->testFactory()->paths();
    }

    // Walks all processed events and keeps the last failure, or returns null if there was none.
    // Failures of earlier attempts count too, so a test making several attempts must first wait
    // for a new event.
    boost::shared_ptr<LoginStatus::LoginFailure> lastFailure() const
    {
        boost::shared_ptr<LoginStatus::LoginFailure> found;
        for (const EventPtr& event : app.processedEvents()) {
            if (auto failure = boost::dynamic_pointer_cast<LoginStatus::LoginFailure>(event)) {
                found = failure;
            }
        }
        return found;
    }

    TempDir home;
    TestApplication& app = TestApplication::instance();
    const boost::shared_ptr<TestServer> server = boost::make_shared<TestServer>();
    const boost::shared_ptr<FakeServerConfig> config = boost::make_shared<FakeServerConfig>("login-key");
    std::map<std::string, TestRequest::Script> answers;
    boost::shared_ptr<RecordingLoginWorkflow> workflow;
    std::unique_ptr<LoginWorkflowController> controller;
};

} // namespace

TEST_F(LoginActionTest, AFirstLoginRefreshesThePolicyAsksTheVersionAndThenLogsIn)
{
    // A 304 answer to the policy continues like a 200.
    answers[kPolicyPath] = reply(304);
    answers[kVersionPath] = reply(200, R"({"serverVersion": "4.2.1"})");
    attempt();
    const std::vector<std::string> paths = settledPaths();
    // Asserted because the three paths are indexed below. The order matters as well: policy, then
    // version, then login.
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], kPolicyPath);
    EXPECT_EQ(paths[1], kVersionPath);
    EXPECT_NE(paths[2].find("login"), std::string::npos) << paths[2];
    // Kept: the device-status check that also stores it does not run before
    // a first login has the server's policy.
    EXPECT_EQ(server->getConfig()->getServerVersion(), "4.2.1");
    // No policy tag was stored beforehand, and this marks the login as the first one. The next
    // test sets a tag and gets the opposite.
    EXPECT_TRUE(server->isFirstTimeLoginToServer());
    EXPECT_TRUE(app.getUserPreferences()->isShowGettingStartedAtLogin());
    // The offline login is tried once, even though the online request never gets an answer.
    EXPECT_EQ(server->offlineLoginTries.load(), 1);
    EXPECT_FALSE(lastFailure());
}

TEST_F(LoginActionTest, ALaterLoginOrAKnownVersionSkipsItsRequest)
{
    // A stored policy tag makes the policy request unnecessary, and a known version does the same
    // for the version request. Only the login remains.
    config->setSecurityPolicyEtag("\"7\"");
    server->setServerVersionString("9.1.0");
    // Set to true so that the false expected below shows the attempt itself cleared it.
    server->firstTimeLogin = true;
    attempt();
    const std::vector<std::string> paths = settledPaths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_NE(paths[0].find("login"), std::string::npos) << paths[0];
    EXPECT_FALSE(server->isFirstTimeLoginToServer());
}

TEST_F(LoginActionTest, FailuresOfTheStepsAreFedAsServerUnavailable)
{
    struct Case {
        const char* what;
        TestRequest::Script policy;
        TestRequest::Script version;
        bool forms;
        std::string message;
    };
    const std::string formsMessage = "VelmorDocs Server must be at least version 4.0 to use VelmorForms.";
    // In the first row the version reply would let the login go on, so the policy alone stops it.
    // A missing version, 404, fails the forms edition just as 3.8.2 does, with the same message.
    // An empty message in a row means the text is not checked.
    const Case cases[] = {
        {"the policy answered 500", reply(500), reply(200, R"({"serverVersion": "4.2.1"})"), false, ""},
        {"the version answered 503", reply(304), reply(503), false, ""},
        {"a forms edition and 3.8.2", reply(304), reply(200, R"({"serverVersion": "3.8.2"})"), true, formsMessage},
        {"a forms edition and no version", reply(304), reply(404), true, formsMessage},
    };
    FormsDeviceInfo formsDevice;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null pointer takes the forms device out again, so the rows with forms false do not run
        // as that edition.
        DeviceInfo::replaceSharedInstance(c.forms ? &formsDevice : nullptr);
        answers[kPolicyPath] = c.policy;
        answers[kVersionPath] = c.version;
        // Events and paths pile up over the cases, so both sizes are noted and only what this
        // attempt adds is waited for and examined.
        const std::size_t fedBefore = app.processedEvents().size();
        const std::size_t pathsBefore = server->testFactory()->paths().size();
        attempt();
        // Waiting for lastFailure() would not do, since from the second case on it already finds
        // the previous one.
        ASSERT_TRUE(pumpMainLoopUntil([&] { return app.processedEvents().size() > fedBefore; }));
        drainNamedQueues();
        const auto failure = lastFailure();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->getLoginStatus(), LoginStatus::LoginFailure::SERVER_UNAVAILABLE);
        if (!c.message.empty()) {
            EXPECT_EQ(failure->getMessage(), c.message);
        }
        const std::vector<std::string> paths = server->testFactory()->paths();
        for (std::size_t i = pathsBefore; i < paths.size(); ++i) {
            EXPECT_EQ(paths[i].find("login"), std::string::npos) << "no login is sent: " << paths[i];
        }
        // The count is never reset in this test, so zero here means that no case so far got as far
        // as the offline login.
        EXPECT_EQ(server->offlineLoginTries.load(), 0);
    }
}

TEST_F(LoginActionTest, VersionsThatLetTheLoginGoOn)
{
    struct Case {
        const char* what;
        bool forms;
        TestRequest::Script version;
    };
    // For the forms edition, a bare 4 is enough to meet the minimum of 4.0. Outside it the version
    // is not required, so a 404 and a reply without the field both let the login go on.
    const Case cases[] = {
        {"a forms edition and 4.2.1", true, reply(200, R"({"serverVersion": "4.2.1"})")},
        {"a forms edition and 4", true, reply(200, R"({"serverVersion": "4"})")},
        {"no version resource outside the forms edition", false, reply(404)},
        {"no version in the reply outside the forms edition", false, reply(200, "{}")},
    };
    FormsDeviceInfo formsDevice;
    // The policy step succeeds in each case, so only the version answer and the edition differ.
    answers[kPolicyPath] = reply(304);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceInfo::replaceSharedInstance(c.forms ? &formsDevice : nullptr);
        answers[kVersionPath] = c.version;
        // The chain reaches the offline login and the online validation
        // (which sends its login once; later ones wait for it).
        const int triesBefore = server->offlineLoginTries.load();
        attempt();
        // Waits on the offline login count and not on a login path, because later attempts send no
        // login request of their own. Exactly one more try is expected for each attempt.
        EXPECT_TRUE(pumpMainLoopUntil([&] { return server->offlineLoginTries.load() == triesBefore + 1; }));
        drainNamedQueues();
        // lastFailure() looks through all events, so this also covers the earlier cases of the
        // loop.
        EXPECT_FALSE(lastFailure());
    }
}
