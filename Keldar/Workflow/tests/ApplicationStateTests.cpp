// The application state: events queued to the machine on the main worker
// queue, in order, and raised after it processed them; the synchronous form
// reaches the machine at once and is not raised.

#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/ApplicationState.h"
#include "Keldar/tests/ApplicationTestSupport.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

using namespace VelmorTest;

TEST(ApplicationStateTest, QueuedEventsReachTheMachineInOrderAndAreThenRaised)
{
    ApplicationState state;
    const auto machine = RecordingStateMachine::last();
    ASSERT_TRUE(machine);
    EXPECT_TRUE(machine->calls().empty()); // made without entering a state
    EventRecorder raised(typeid(AppEvents::Logout));

    state.start();
    state.processEventSynchronously(boost::make_shared<AppEvents::Launch>());
    EXPECT_EQ(machine->calls().size(), 2u);
    state.processEvent(boost::make_shared<AppEvents::Logout>());
    state.processEvent(boost::make_shared<AppEvents::BecameForeground>());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return machine->calls().size() == 4 && raised.events().size() == 1; }));
    EXPECT_EQ(machine->calls(), (std::vector<std::string>{"start", "AppEvents::Launch", "AppEvents::Logout",
                                                          "AppEvents::BecameForeground"}));
    EXPECT_EQ(raised.events()[0], machine->events()[1]);
    state.stop();
    EXPECT_EQ(machine->calls().back(), "stop");
}

// Throws a non-standard exception for a logout; takes the rest.
class LogoutThrowingMachine : public ApplicationStateMachine {
public:
    void start() override {}
    void stop() override {}
    void processEvent(const EventPtr& event) override
    {
        if (boost::dynamic_pointer_cast<AppEvents::Logout>(event)) {
            throw 7;
        }
    }
};

TEST(ApplicationStateTest, AnEventTheMachineFailedOnIsLoggedAndNotRaised)
{
    ApplicationState state(boost::make_shared<LogoutThrowingMachine>());
    EventRecorder logouts(typeid(AppEvents::Logout));
    EventRecorder foregrounds(typeid(AppEvents::BecameForeground));
    CoreLogCapture capture;
    state.processEvent(boost::make_shared<AppEvents::Logout>());
    state.processEvent(boost::make_shared<AppEvents::BecameForeground>());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return foregrounds.events().size() == 1; }));
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_TRUE(logouts.events().empty());
    const auto lines = capture.matching("Unexpected exception processing application event");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "EventProcessor");
}

TEST(ApplicationStateTest, EveryMachineOutlivesItsStateAndTheNewestIsCurrent)
{
    boost::weak_ptr<ApplicationStateMachine> first;
    {
        ApplicationState state;
        first = ApplicationState::currentMachine();
    }
    ApplicationState second;
    // Controllers' handlers and tasks may still point into the first.
    EXPECT_FALSE(first.expired());
    EXPECT_NE(ApplicationState::currentMachine(), first.lock());
    EXPECT_EQ(ApplicationState::currentMachine(), RecordingStateMachine::last());
}

} // namespace
