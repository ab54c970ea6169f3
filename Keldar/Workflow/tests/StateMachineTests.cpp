// The state-machine base on a toy machine of three states.

#include "Keldar/Workflow/tests/ToyMachine.h"

#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using VelmorTest::CoreLogCapture;

namespace {

// Saves the threshold of the "StateMachine" channel before each test and puts it back afterwards.
// The channel is fetched by name and outlives the fixture, so a level left at DEBUG by one test
// would otherwise change what later tests see logged.
class StateMachineTest : public ::testing::Test {
protected:
    void SetUp() override { threshold = channel->GetThreshold(); }
    void TearDown() override { channel->SetThreshold(threshold); }

    const boost::shared_ptr<Zyr::Channel> channel = Zyr::ChannelContainer::GetChannel("StateMachine");
    Zyr::Channel::EMessageLevel threshold = Zyr::Channel::WARN;
};

} // namespace

// Finish is fed from inside Busy's entry, while Start is still being handled. It has to wait its
// turn, so the "fed Finish" line still shows state 1 and comes before Busy.exit.
TEST_F(StateMachineTest, AnEventFedDuringATransitionRunsAfterItAndExitSeesTheTarget)
{
    ToyMachine toy;
    toy.feedFinishOnEntry = true;
    toy.start();
    toy.begin();
    // Busy's entry returns before Finish moves on; in Busy's exit the
    // active state is already Done (2).
    EXPECT_EQ(toy.journal(), (std::vector<std::string>{"Busy.entry active=1", "Busy.entry fed Finish active=1",
                                                       "Busy.exit active=2", "Done.entry active=2"}));
    EXPECT_EQ(toy.state(), 2);
}

// Finish has a row only from Busy, so feeding it in Idle matches nothing. The state stays 0 and
// the empty journal shows that no hook ran.
TEST_F(StateMachineTest, AnEventWithoutARowIsLoggedAndChangesNothing)
{
    ToyMachine toy;
    toy.start();
    CoreLogCapture capture;
    toy.finish();
    EXPECT_EQ(toy.state(), 0);
    const auto lines = capture.matching("has no available transition");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR");
    EXPECT_EQ(lines[0].channel, "StateMachine");
    EXPECT_EQ(lines[0].message, "Toy::Machine_ has no available transition for event Toy::Finish from state 0");
    EXPECT_TRUE(toy.journal().empty());
}

TEST_F(StateMachineTest, ExceptionsOfHooksAreReportedAndNeverLeaveTheMachine)
{
    // One kind derives from std::exception and the other is a plain int, so a handler for
    // std::exception alone would fail the second pass.
    for (const ToyMachine::Throw kind : {ToyMachine::Throw::RuntimeError, ToyMachine::Throw::Int}) {
        SCOPED_TRACE(kind == ToyMachine::Throw::Int ? "int" : "runtime_error");
        ToyMachine toy;
        toy.start();
        toy.begin();
        toy.finish();
        ASSERT_EQ(toy.state(), 2);
        toy.doneExitThrows = kind;
        CoreLogCapture capture;
        EXPECT_NO_THROW(toy.reset());
        const auto lines = capture.matching("Toy::Machine_ event Toy::Reset caused unexpected exception");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].channel, "StateMachine");
        EXPECT_EQ(lines[0].level, "ERROR");
        // The machine goes on taking events.
        toy.doneExitThrows = ToyMachine::Throw::Nothing;
        // Only the absence of an exception is checked here; which state the machine is in after
        // the failed exit is left open.
        EXPECT_NO_THROW(toy.poke());
    }
}

TEST_F(StateMachineTest, EnteringAndLeavingAreLoggedOnlyWhenDebugShows)
{
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "DEBUG" : "WARN");
        // Both passes set the level themselves, so the result doesn't depend on the configured
        // default.
        channel->SetThreshold(debug ? Zyr::Channel::DEBUG : Zyr::Channel::WARN);
        ToyMachine toy;
        toy.start();
        CoreLogCapture capture;
        toy.begin();
        const auto entering = capture.matching("Toy::Machine_ entering state Toy::Machine_::Busy due to event: Toy::Start");
        const auto leaving = capture.matching("Toy::Machine_ leaving state Toy::Machine_::Idle due to event: Toy::Start");
        EXPECT_EQ(entering.size(), debug ? 1u : 0u);
        EXPECT_EQ(leaving.size(), debug ? 1u : 0u);
        if (debug) {
            EXPECT_EQ(entering[0].level, "DEBUG");
            EXPECT_EQ(entering[0].channel, "StateMachine");
        }
    }
}

TEST_F(StateMachineTest, AStateEventRowReachesTheState)
{
    ToyMachine toy;
    toy.start();
    toy.begin();
    toy.poke();
    EXPECT_EQ(toy.state(), 1);
    // There is no Busy.exit and no second Busy.entry, which shows that Poke is handled without
    // leaving the state.
    EXPECT_EQ(toy.journal(), (std::vector<std::string>{"Busy.entry active=1", "Busy.event(Poke) active=1"}));
}
