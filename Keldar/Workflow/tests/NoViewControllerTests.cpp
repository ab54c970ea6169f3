// The no-view state over the test application: what coming back to the
// foreground feeds without a signed-in session. The refusal of first syncs
// and the signed-in cases are tested against real sync runs and a real
// session in the platform's loopback tests.

#include "Keldar/LoginState.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Security/Credentials.h"
#include "Keldar/Server/AuthToken.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/NoViewController.h"
#include "Keldar/Workflow/tests/TerminateScreens.h"
#include "Keldar/Workflow/TerminateController.h"
#include "Keldar/Server/tests/TestServer.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/Debug/Channel.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <boost/make_shared.hpp>
#include <boost/msm/front/states.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace VelmorTest;

// Kept at file scope because showTerminateScreen() is a member function without access to a test's
// locals. The mutex guards the list for every reader and writer.
std::mutex terminateScreensMutex;
std::vector<std::string> terminateScreens;

// Gives an empty string when the application has not processed an event yet, instead of calling
// back() on an empty vector.
std::string lastProcessedTypeName()
{
    const std::vector<EventPtr> events = TestApplication::instance().processedEvents();
    return events.empty() ? std::string() : events.back()->getTypeName();
}

} // namespace

// This program's terminate screen records what it was shown.
void TerminateController::showTerminateScreen(const AppEvents::NeedRestart& event)
{
    std::lock_guard<std::mutex> lock(terminateScreensMutex);
    terminateScreens.push_back(event.getMessage());
}

// Returns a copy made under the lock, so a caller can go through it while further screens are
// recorded.
std::vector<std::string> VelmorTest::shownTerminateScreens()
{
    std::lock_guard<std::mutex> lock(terminateScreensMutex);
    return terminateScreens;
}

TEST(NoViewControllerTest, ForegroundWithoutASignedInSessionRestoresTheLogin)
{
    // Lowered to DEBUG so that the controller's message about restoring the login reaches the
    // capture; the tests count it.
    Zyr::ChannelContainer::GetChannel("NoViewController")->SetThreshold(Zyr::Channel::DEBUG);
    TestApplication& app = TestApplication::instance();
    NoViewController controller;
    {
        SCOPED_TRACE("no server");
        CoreLogCapture log;
        controller.event(AppEvents::BecameForeground());
        EXPECT_EQ(lastProcessedTypeName(), "AppEvents::RestoreLogin");
        EXPECT_EQ(log.matching("restoring to login screen").size(), 1u);
    }
    {
        SCOPED_TRACE("a server without a configuration");
        app.setServer(boost::make_shared<TestServer>());
        // The previous block already left RestoreLogin as the last event, so its name alone would
        // prove nothing. The count has to grow by exactly one as well.
        const std::size_t before = app.processedEvents().size();
        controller.event(AppEvents::BecameForeground());
        EXPECT_EQ(app.processedEvents().size(), before + 1);
        EXPECT_EQ(lastProcessedTypeName(), "AppEvents::RestoreLogin");
        app.setServer({});
    }
    // Coming back from the configuration screens is a separate event and leads back to the
    // configuration, not to the login.
    controller.event(AppEvents::ConfigBecameForeground());
    EXPECT_EQ(lastProcessedTypeName(), "AppEvents::RestoreConfig");
}

TEST(NoViewControllerTest, ForegroundWithAConfiguredSessionWhoseTokenIsNotAuthenticatedRestoresTheLogin)
{
    Zyr::ChannelContainer::GetChannel("NoViewController")->SetThreshold(Zyr::Channel::DEBUG);
    TestApplication& app = TestApplication::instance();
    // The current configuration, whose policy logs out after 30 minutes in
    // the background, and a session over it whose token holds credentials
    // that no login has accepted yet.
    const auto clientConfig = boost::make_shared<FakeClientConfig>();
    app.setClientConfig(clientConfig);
    const auto policy = SecurityPolicy::make();
    policy->setBackgroundLogoutTime(30);
    const auto config = boost::make_shared<FakeServerConfig>("velmor-key", policy);
    clientConfig->setCurrentServerConfig(config);
    const auto server = boost::make_shared<TestServer>();
    server->setConfig(config);
    server->setMiddlewareTokenController(boost::make_shared<AuthTokenController>(server));
    const boost::shared_ptr<AuthToken> token = server->getMiddlewareTokenController()->getToken();
    // Setting credentials does not authenticate the token, as the assertion below confirms. That
    // is the condition this test is about: a complete session that nobody has signed in to.
    token->setCredentials(Credentials("alice", "Tide-Marker-31"));
    app.setServer(server);
    // Preconditions: if the configuration were not current, or the token counted as authenticated,
    // the cases below would test something else.
    ASSERT_EQ(app.getCurrentServerConfig(), config);
    ASSERT_FALSE(token->isAuthenticated());

    const boost::shared_ptr<LoginState> loginState = config->getLoginState();
    NoViewController controller;
    // The policy limit of 30 minutes is 1,800,000 ms. One minute is 60,000 ms and stays below it;
    // a day is 86,400,000 ms and exceeds it. Both must end at the login.
    const struct {
        const char* name;
        std::int64_t backgroundMillis;
        bool overLimit;
    } cases[] = {
        {"a minute in the background", 60LL * 1000, false},
        // Over the limit too: without an authenticated token there is no
        // session to log out of.
        {"a day in the background", 24LL * 3600 * 1000, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        loginState->setForegroundedTimeToNow();
        // The background time is worked out from the stored foreground time, so the difference is
        // exactly the one in the table and the test need not wait.
        loginState->setBackgroundedTime(loginState->getForegroundedTime() - test.backgroundMillis);
        ASSERT_EQ(loginState->isTimeInBackgroundKnownAndOverPolicyLimit(), test.overLimit);
        // A new capture for each case, so the message count of one belongs to this pass alone.
        CoreLogCapture log;
        const std::size_t before = app.processedEvents().size();
        controller.event(AppEvents::BecameForeground());
        EXPECT_EQ(app.processedEvents().size(), before + 1);
        EXPECT_EQ(lastProcessedTypeName(), "AppEvents::RestoreLogin");
        EXPECT_EQ(log.matching("restoring to login screen").size(), 1u);
        EXPECT_TRUE(log.matching("restoring browse workflow").empty());
    }
    // Checked after both cases: even the one over the limit neither went back to browsing nor
    // ended a session.
    EXPECT_EQ(server->browseReEntries.load(), 0);
    EXPECT_EQ(server->endSessionCalls.load(), 0);

    // The application object outlives this test, so the server and configuration are taken out
    // again.
    app.setServer({});
    app.setClientConfig({});
}

TEST(TerminateControllerTest, EnteringShowsTheTerminateScreenWithTheEvent)
{
    // Deriving from terminate_state is what makes a Boost.MSM machine stop handling events once
    // this state is entered.
    static_assert(std::is_base_of_v<boost::msm::front::terminate_state<>, TerminateController>);
    // An empty type is enough, since on_entry() is called directly and no real state machine takes
    // part.
    struct AnyMachine {
    } machine;
    TerminateController state;
    CoreLogCapture log;
    state.on_entry(AppEvents::NeedRestart("Keys could not be stored"), machine);
    state.on_entry(AppEvents::Logout(), machine);
    std::lock_guard<std::mutex> lock(terminateScreensMutex);
    // Logout carries no restart message and adds no entry, so one remains. The list is shared by
    // the whole program, so this holds only as long as nothing has shown a terminate screen
    // earlier in the same run.
    EXPECT_EQ(terminateScreens, std::vector<std::string>{"Keys could not be stored"});
    EXPECT_TRUE(log.onChannel("StateMachine").empty());
}
