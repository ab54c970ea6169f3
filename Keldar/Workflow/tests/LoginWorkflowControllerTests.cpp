// The login state's controller over the test application: what it shows on
// entry, the configuration changes it passes on, and the results it shows.
// The login action against a real session is tested end to end in the
// platform's loopback tests.

#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/Server/tests/TestServer.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/ConfigStatus.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/Workflow/LoginWorkflowController.h"
#include "Keldar/Workflow/tests/RecordingLoginWorkflow.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/ExceptionBase.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using namespace VelmorTest;

// Counts the look-ups of the automatic login.
class CountingStoredCredentials : public InMemoryStoredCredentials {
public:
    using InMemoryStoredCredentials::loadCredentialsData;
    // Overrides the const look-up and then defers to the in-memory store, so the controller still
    // gets real answers while the calls are counted.
    std::optional<std::string> loadCredentialsData(const std::string& key) const override
    {
        // Counted before the look-up, so one that finds nothing counts as well.
        ++loads;
        return InMemoryStoredCredentials::loadCredentialsData(key);
    }
    // Mutable because the overridden look-up is const, and atomic so that the test can read it
    // while a look-up runs on another thread.
    mutable std::atomic<int> loads{0};
};

class LoginControllerTest : public ::testing::Test {
protected:
    // The credentials, the client configuration and the workflow maker have to be in place before
    // the controller is built, because its constructor asks the maker for a workflow and throws
    // without one. The tests use the workflow pointer handed to install() only after that.
    LoginControllerTest()
    {
        EventBus::sharedInstance();
        app.setStoredCredentials(stored);
        app.setClientConfig(clientConfig);
        RecordingLoginWorkflow::install(&workflow);
        controller = std::make_unique<LoginWorkflowController>();
    }
    ~LoginControllerTest() override
    {
        // Leaves the state and lets queued handlers finish while the controller still exists; only
        // then is it destroyed. The application object is shared by the whole process, so the
        // server, configuration and flags set by a test are put back for the next one.
        controller->exit();
        drainNamedQueues();
        controller.reset();
        LoginWorkflow::setMaker({});
        app.setServer({});
        app.setClientConfig({});
        app.skipDemoOrManualConfig = false;
        app.defaultConfig.reset();
    }

    TestApplication& app = TestApplication::instance();
    const boost::shared_ptr<CountingStoredCredentials> stored = boost::make_shared<CountingStoredCredentials>();
    const boost::shared_ptr<FakeClientConfig> clientConfig = boost::make_shared<FakeClientConfig>();
    boost::shared_ptr<RecordingLoginWorkflow> workflow;
    std::unique_ptr<LoginWorkflowController> controller;
};

} // namespace

TEST_F(LoginControllerTest, AConfiguredServerShowsTheLoginBeforeTheAutomaticLogin)
{
    clientConfig->setCurrentServerConfig(boost::make_shared<FakeServerConfig>("velmor-key"));
    // Starts at -1 so that a callback that never ran cannot be mistaken for one that saw zero
    // look-ups.
    int loadsAtShowLogin = -1;
    workflow->onShowLogin = [&] { loadsAtShowLogin = stored->loads; };
    controller->entry();
    EXPECT_EQ(workflow->texts(), std::vector<std::string>{"showLogin"});
    // No look-up had happened when the login appeared, but at least one has by the time entry()
    // returns. That pair of checks fixes the order: first the screen, then the automatic login.
    EXPECT_EQ(loadsAtShowLogin, 0);
    EXPECT_GT(stored->loads.load(), 0);
}

TEST_F(LoginControllerTest, WithoutAConfigurationTheUserChoosesOrTheDefaultIsTaken)
{
    controller->entry();
    EXPECT_EQ(workflow->texts(), std::vector<std::string>{"askForDemoOrManualConfig"});
    EXPECT_FALSE(app.hasCurrentServerConfig());
    // Leaves the state before entering it a second time, so that each entry() starts from an
    // exited controller.
    controller->exit();

    app.skipDemoOrManualConfig = true;
    const auto defaults = boost::make_shared<FakeServerConfig>("default-key");
    app.defaultConfig = defaults;
    controller->entry();
    // The recorded texts add up over both entries. The second entry contributes only "showLogin":
    // with the skip flag set, the user is not asked again.
    EXPECT_EQ(workflow->texts(), (std::vector<std::string>{"askForDemoOrManualConfig", "showLogin"}));
    // Compares pointers, so the default object itself must have become the current configuration.
    EXPECT_EQ(app.getCurrentServerConfig(), defaults);
}

TEST_F(LoginControllerTest, ConfigurationChangesReachTheWorkflowOnTheMainThreadUntilExit)
{
    controller->entry();
    app.raiseEvent(boost::make_shared<ConfigStatus::ConfigSet>(), DispatchType::WorkerThread);
    // The first of the two calls is the question shown by entry(); the second is the configuration
    // change. It is raised on a worker but handled on the main thread, so this thread has to pump
    // its loop for it to arrive.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return workflow->calls().size() == 2; }));
    EXPECT_EQ(workflow->calls().back().text, "configChanged");
    EXPECT_EQ(workflow->calls().back().thread, std::this_thread::get_id());

    controller->exit();
    app.raiseEvent(boost::make_shared<ConfigStatus::ConfigSet>(), DispatchType::WorkerThread);
    // Draining gives a handler that was still subscribed the chance to run, so the unchanged count
    // of 2 shows that exit() ended the subscription.
    drainNamedQueues();
    EXPECT_EQ(workflow->calls().size(), 2u);
}

TEST_F(LoginControllerTest, ResultsAreShownAndOnlyAnAuthenticatedSessionIsEnded)
{
    const auto server = boost::make_shared<TestServer>();
    app.setServer(server);
    controller->event(LoginStatus::LoginFailure(LoginStatus::LoginFailure::SERVER_UNAVAILABLE, "no answer"));
    controller->event(LoginStatus::LoginSuccess(nullptr));
    EXPECT_EQ(workflow->texts(), (std::vector<std::string>{"showLoginStatus failure SERVER_UNAVAILABLE: no answer",
                                                           "showLoginStatus success"}));
    // Showing a failure or a success leaves the session alone. The Logout event below is what
    // takes the count from 0 to 1.
    EXPECT_EQ(server->endSessionCalls.load(), 0);

    controller->event(AppEvents::Logout());
    EXPECT_EQ(server->endSessionCalls.load(), 1);
}

TEST_F(LoginControllerTest, TheBaseWorkflowLogsTheResultsItCannotShow)
{
    // Overrides showLogin() alone, so both showLoginStatus() calls below run the base
    // implementation.
    struct BareWorkflow : LoginWorkflow {
        void showLogin() override {}
    } bare;
    CoreLogCapture log;
    bare.showLoginStatus(LoginStatus::LoginSuccess(nullptr));
    bare.showLoginStatus(LoginStatus::LoginFailure("ERROR", "x"));
    const auto lines = log.onChannel("LoginWorkflow");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "Override this to handle the success event.");
    EXPECT_EQ(lines[1].message, "Override this to handle the failure event.");
    EXPECT_EQ(lines[1].level, "ERROR");
}

TEST_F(LoginControllerTest, AControllerNeedsAPlatformWorkflow)
{
    // An empty maker and a maker that returns null fail with different exceptions. The fixture's
    // own controller was built earlier and already has its workflow, so replacing the maker does
    // not disturb it.
    LoginWorkflow::setMaker({});
    EXPECT_THROW(LoginWorkflowController(), LoginWorkflow::NoPlatformWorkflow);
    LoginWorkflow::setMaker([] { return boost::shared_ptr<LoginWorkflow>(); });
    EXPECT_THROW(LoginWorkflowController(), Zyr::NullPointerException);
}
