// The no-view state over the test application: what coming back to the
// foreground feeds without a signed-in session. The refusal of first syncs
// and the signed-in cases are tested against real sync runs and a real
// session in the platform's loopback tests.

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

#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace VelmorTest;

std::mutex terminateScreensMutex;
std::vector<std::string> terminateScreens;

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

std::vector<std::string> VelmorTest::shownTerminateScreens()
{
    std::lock_guard<std::mutex> lock(terminateScreensMutex);
    return terminateScreens;
}

TEST(NoViewControllerTest, ForegroundWithoutASignedInSessionRestoresTheLogin)
{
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
        const std::size_t before = app.processedEvents().size();
        controller.event(AppEvents::BecameForeground());
        EXPECT_EQ(app.processedEvents().size(), before + 1);
        EXPECT_EQ(lastProcessedTypeName(), "AppEvents::RestoreLogin");
        app.setServer({});
    }
    controller.event(AppEvents::ConfigBecameForeground());
    EXPECT_EQ(lastProcessedTypeName(), "AppEvents::RestoreConfig");
}

TEST(TerminateControllerTest, EnteringShowsTheTerminateScreenWithTheEvent)
{
    static_assert(std::is_base_of_v<boost::msm::front::terminate_state<>, TerminateController>);
    struct AnyMachine {
    } machine;
    TerminateController state;
    CoreLogCapture log;
    state.on_entry(AppEvents::NeedRestart("Keys could not be stored"), machine);
    state.on_entry(AppEvents::Logout(), machine);
    std::lock_guard<std::mutex> lock(terminateScreensMutex);
    EXPECT_EQ(terminateScreens, std::vector<std::string>{"Keys could not be stored"});
    EXPECT_TRUE(log.onChannel("StateMachine").empty());
}
