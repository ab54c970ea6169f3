// The application's workflow machine over its real controllers (recording
// platform workflows): its rows, state numbers and log lines, the events
// fed while it processes, exceptions, restart and stop, and threads.

#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/ApplicationState.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/Workflow/WorkflowStateController.h"
#include "Keldar/Workflow/tests/RecordingLoginWorkflow.h"
#include "Keldar/Workflow/tests/RecordingPathWorkflow.h"
#include "Keldar/Workflow/tests/TerminateScreens.h"
#include "Keldar/tests/ApplicationTestSupport.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

using namespace VelmorTest;
using States = std::array<int, 2>;

// machineLines() filters the capture by this same text, so a line without it never reaches an
// expectation. The trailing space belongs to the text.
const std::string kMachine = "WorkflowStateController_ ";

// For Launch in state 3 this gives "WorkflowStateController_ has no available transition for event
// AppEvents::Launch from state 3". The state is a number here, while the entering and leaving
// lines use the state's name.
std::string noTransition(const std::string& event, int state)
{
    return kMachine + "has no available transition for event " + event + " from state " + std::to_string(state);
}
// The event is passed as plain text because the entry made by start() is logged under
// "StateMachine::InitEvent", for which the tests build no event object.
std::string entering(const std::string& state, const std::string& event)
{
    return kMachine + "entering state " + state + " due to event: " + event;
}
std::string leaving(const std::string& state, const std::string& event)
{
    return kMachine + "leaving state " + state + " due to event: " + event;
}

// The data store inside is null: these tests follow only the move from login to browse that the
// event causes.
EventPtr dataStoreAvailable()
{
    return boost::make_shared<ServerStatus::DataStoreAvailable>(boost::shared_ptr<DataStore>());
}
// The recording workflow writes this event as "showLoginStatus failure SERVER_UNAVAILABLE: no
// answer", so a change to either text has to be made in the expectations too.
EventPtr loginFailure()
{
    return boost::make_shared<LoginStatus::LoginFailure>("SERVER_UNAVAILABLE", "no answer");
}

// Puts doubles behind the process-wide makers, the shared application and the log channel, and
// undoes the makers, the client configuration and the threshold afterwards. login and path point
// to the recorders of the machine built last: the throwing-entry test builds two machines in turn
// and finds a fresh record each time.
class WorkflowMachineTest : public ::testing::Test {
protected:
    WorkflowMachineTest()
    {
        EventBus::sharedInstance();
        // Lowered so that the machine's lines reach the capture. The old value is already saved,
        // because the member initialisers run before this body.
        channel->SetThreshold(Zyr::Channel::DEBUG);
        app.setStoredCredentials(boost::make_shared<InMemoryStoredCredentials>());
        app.setClientConfig(clientConfig);
        clientConfig->setCurrentServerConfig(boost::make_shared<FakeServerConfig>("velmor-key"));
        RecordingLoginWorkflow::install(&login);
        RecordingPathWorkflow::install(&path);
    }
    ~WorkflowMachineTest() override
    {
        // Work still queued runs first, while the makers, the configuration and the channel are as
        // the test left them.
        drainNamedQueues();
        channel->SetThreshold(threshold);
        // The makers are static and outlive the fixture. One test installs a maker that captures a
        // local variable by reference, so a maker left in place would write through a dead
        // reference when the next machine is built.
        LoginWorkflow::setMaker({});
        PathWorkflow::setMaker({});
        app.setClientConfig({});
    }

    // The machine's own lines since the capture began, in order.
    std::vector<std::string> machineLines() const
    {
        std::vector<std::string> lines;
        for (const auto& line : capture->matching(kMachine)) {
            lines.push_back(line.message);
        }
        return lines;
    }
    // After this call machineLines() holds only what the next event logs. The reset has to come
    // first: assigning the new capture directly would construct it while the old one still exists.
    void restartCapture()
    {
        capture.reset(); // one capture at a time
        capture = std::make_unique<CoreLogCapture>();
    }

    TestApplication& app = TestApplication::instance();
    const boost::shared_ptr<FakeClientConfig> clientConfig = boost::make_shared<FakeClientConfig>();
    const boost::shared_ptr<Zyr::Channel> channel = Zyr::ChannelContainer::GetChannel("StateMachine");
    // Must stay declared after channel, which it reads while the members are initialised.
    const Zyr::Channel::EMessageLevel threshold = channel->GetThreshold();
    boost::shared_ptr<RecordingLoginWorkflow> login;
    boost::shared_ptr<RecordingPathWorkflow> path;
    std::unique_ptr<CoreLogCapture> capture = std::make_unique<CoreLogCapture>();
};

} // namespace

// The pair from currentStates() is the workflow region, then the error region. In these tests 2 is
// login, 3 is browse, 0 is the error region at rest and 4 is the error region after NeedRestart.
TEST_F(WorkflowMachineTest, RowsMoveBetweenLoginAndBrowseAndLogTheStateNumbers)
{
    WorkflowStateController machine;
    EXPECT_TRUE(machineLines().empty()); // built, nothing entered
    machine.start();
    EXPECT_EQ(machineLines(), std::vector<std::string>{entering("LoginWorkflowController", "StateMachine::InitEvent")});
    EXPECT_EQ(login->texts(), std::vector<std::string>{"showLogin"});

    // No row in the login state: one line per region, nothing called.
    for (const EventPtr& event : std::vector<EventPtr>{boost::make_shared<AppEvents::Launch>(),
                                                       boost::make_shared<AppEvents::Logout>()}) {
        restartCapture();
        machine.processEvent(event);
        EXPECT_EQ(machineLines(), (std::vector<std::string>{noTransition(event->getTypeName(), 2),
                                                            noTransition(event->getTypeName(), 0)}));
        EXPECT_EQ(machine.currentStates(), (States{2, 0}));
    }
    EXPECT_EQ(login->texts().size(), 1u);

    // The browse entry still sees the login state as current.
    States inEntry{-1, -1};
    // No state is numbered -1, so the later check also fails if this hook never runs. Reading {2,
    // 0} here and {3, 0} after the call shows that the region's number changes only once the entry
    // has returned.
    path->onEntry = [&] { inEntry = machine.currentStates(); };
    restartCapture();
    machine.processEvent(dataStoreAvailable());
    EXPECT_EQ(machineLines(), (std::vector<std::string>{
                                  leaving("LoginWorkflowController", "ServerStatus::DataStoreAvailable"),
                                  entering("BrowseWorkflowController", "ServerStatus::DataStoreAvailable")}));
    EXPECT_EQ(path->texts(), std::vector<std::string>{"entry"});
    EXPECT_EQ(inEntry, (States{2, 0}));
    EXPECT_EQ(machine.currentStates(), (States{3, 0}));

    // DataStoreAvailable has a row in login but none in browse, so repeating it does not enter
    // browse a second time and the path record keeps its single entry.
    for (const EventPtr& event :
         std::vector<EventPtr>{dataStoreAvailable(), boost::make_shared<LoginStatus::LoginSuccess>(boost::shared_ptr<ServerModel::UserDTO>()),
                               boost::make_shared<AppEvents::BecameForeground>()}) {
        restartCapture();
        machine.processEvent(event);
        EXPECT_EQ(machineLines(), (std::vector<std::string>{noTransition(event->getTypeName(), 3),
                                                            noTransition(event->getTypeName(), 0)}));
    }
    EXPECT_EQ(path->texts(), std::vector<std::string>{"entry"});
    EXPECT_EQ(login->texts().size(), 1u);

    restartCapture();
    // The same event was refused in state 2 above; it has a row only from browse.
    machine.processEvent(boost::make_shared<AppEvents::Logout>());
    EXPECT_EQ(machineLines(), (std::vector<std::string>{leaving("BrowseWorkflowController", "AppEvents::Logout"),
                                                        entering("LoginWorkflowController", "AppEvents::Logout")}));
    EXPECT_EQ(machine.currentStates(), (States{2, 0}));
    EXPECT_EQ(login->texts(), (std::vector<std::string>{"showLogin", "showLogin"}));
    machine.stop();
}

TEST_F(WorkflowMachineTest, ALoginFailureStaysInLoginButLeavesBrowseAndWorksBeforeStart)
{
    WorkflowStateController machine;
    // Dispatched from the recorded initial state although nothing was entered.
    machine.processEvent(loginFailure());
    EXPECT_EQ(login->texts(), std::vector<std::string>{"showLoginStatus failure SERVER_UNAVAILABLE: no answer"});
    // The failure is handled in place: login is neither left nor entered again, so there is no
    // line and no showLogin. The error region does not report a missing transition either, since
    // the other region took the event.
    EXPECT_TRUE(machineLines().empty());

    machine.start();
    machine.processEvent(dataStoreAvailable());
    restartCapture();
    machine.processEvent(loginFailure());
    EXPECT_EQ(machineLines(), (std::vector<std::string>{
                                  leaving("BrowseWorkflowController", "LoginStatus::LoginFailure"),
                                  entering("LoginWorkflowController", "LoginStatus::LoginFailure")}));
    // The handler runs between the browse exit and the login entry.
    EXPECT_EQ(login->texts(),
              (std::vector<std::string>{"showLoginStatus failure SERVER_UNAVAILABLE: no answer", "showLogin",
                                        "showLoginStatus failure SERVER_UNAVAILABLE: no answer", "showLogin"}));
    EXPECT_EQ(machine.currentStates(), (States{2, 0}));
    machine.stop();
}

TEST_F(WorkflowMachineTest, NeedRestartTerminatesDropsLaterEventsAndStopLeavesOnlyTheWorkflowState)
{
    WorkflowStateController machine;
    machine.start();
    machine.processEvent(dataStoreAvailable());
    // The list of shown screens is shared, so the test compares with its size at this point rather
    // than with zero.
    const size_t screensBefore = shownTerminateScreens().size();

    restartCapture();
    machine.processEvent(boost::make_shared<AppEvents::NeedRestart>("restart now"));
    EXPECT_TRUE(machineLines().empty()); // the error region took it
    ASSERT_EQ(shownTerminateScreens().size(), screensBefore + 1);
    EXPECT_EQ(shownTerminateScreens().back(), "restart now");
    // Only the error region moved, from 0 to 4. The workflow region stays in browse.
    EXPECT_EQ(machine.currentStates(), (States{3, 4}));

    // From browse a Logout would normally lead to login. With the error region in 4 it is dropped
    // without even a no-transition line, and a second NeedRestart shows no further screen.
    machine.processEvent(boost::make_shared<AppEvents::Logout>());
    machine.processEvent(boost::make_shared<AppEvents::NeedRestart>("again"));
    EXPECT_TRUE(machineLines().empty());
    EXPECT_EQ(shownTerminateScreens().size(), screensBefore + 1);
    EXPECT_EQ(login->texts(), std::vector<std::string>{"showLogin"});
    EXPECT_EQ(machine.currentStates(), (States{3, 4}));

    // Stopping logs an exit for browse and none for the error region, and the state numbers keep
    // their last values.
    machine.stop();
    EXPECT_EQ(machineLines(),
              std::vector<std::string>{leaving("BrowseWorkflowController", "StateMachine::ExitEvent")});
    EXPECT_EQ(machine.currentStates(), (States{3, 4}));
    // The reset that follows the browse exit is waited for on the main loop, so it cannot be
    // expected directly after stop(). The two texts are "entry" and "reset".
    ASSERT_TRUE(pumpMainLoopUntil([&] { return path->texts().size() == 2; }));
    EXPECT_EQ(path->texts().back(), "reset");
}

TEST_F(WorkflowMachineTest, EventsFedDuringATransitionRunAfterItInOrder)
{
    WorkflowStateController machine;
    machine.start();
    States afterFeeding{-1, -1};
    bool fed = false;
    path->onEntry = [&] {
        // std::exchange returns the old value, so the first entry feeds the events and a later one
        // returns here without feeding them again.
        if (std::exchange(fed, true)) {
            return;
        }
        machine.processEvent(boost::make_shared<AppEvents::Launch>());
        machine.processEvent(boost::make_shared<AppEvents::Logout>());
        afterFeeding = machine.currentStates();
    };
    restartCapture();
    machine.processEvent(dataStoreAvailable());
    EXPECT_EQ(afterFeeding, (States{2, 0})); // both only queued
    // Launch is refused from state 3, which shows that it ran after the transition had finished.
    // Had Logout run at once, it would have met state 2 and been refused; queued, it finds browse
    // and moves back to login.
    EXPECT_EQ(machineLines(), (std::vector<std::string>{
                                  leaving("LoginWorkflowController", "ServerStatus::DataStoreAvailable"),
                                  entering("BrowseWorkflowController", "ServerStatus::DataStoreAvailable"),
                                  noTransition("AppEvents::Launch", 3), noTransition("AppEvents::Launch", 0),
                                  leaving("BrowseWorkflowController", "AppEvents::Logout"),
                                  entering("LoginWorkflowController", "AppEvents::Logout")}));
    EXPECT_EQ(machine.currentStates(), (States{2, 0}));
    machine.stop();
}

// In contrast to an entry within processEvent(), the entry made by start() does not hold back a
// fed event: the nested call handles it before returning.
TEST_F(WorkflowMachineTest, AnEventFedByTheLoginEntryDuringStartRunsAtOnce)
{
    WorkflowStateController machine;
    std::vector<std::string> seenAfterFeeding;
    bool fed = false;
    login->onShowLogin = [&] {
        if (std::exchange(fed, true)) {
            return;
        }
        machine.processEvent(loginFailure());
        // Copied inside the hook, right after the nested call. A copy taken after start() could
        // not tell immediate handling from handling at the end of the start.
        seenAfterFeeding = login->texts();
    };
    machine.start();
    EXPECT_EQ(seenAfterFeeding,
              (std::vector<std::string>{"showLogin", "showLoginStatus failure SERVER_UNAVAILABLE: no answer"}));
    machine.stop();
}

TEST_F(WorkflowMachineTest, AThrowingEntryIsReportedAndTheNextEventIsProcessed)
{
    // afterThrow is the state pair expected once the entry has thrown. For the int the region
    // already counts as browse, although the entry did not finish.
    struct Case {
        const char* name;
        std::function<void()> thrower;
        States afterThrow; // a standard exception leaves the region at its source
    };
    const std::vector<Case> cases{
        {"runtime_error", [] { throw std::runtime_error("entry failed"); }, {2, 0}},
        {"int", [] { throw 7; }, {3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own machine and with it new recorders, so the login record below
        // holds exactly one showLogin.
        WorkflowStateController machine;
        machine.start();
        path->onEntry = c.thrower;
        restartCapture();
        // The exception must not leave this call; it shows up as one log line with the same text
        // for both kinds of exception.
        machine.processEvent(dataStoreAvailable());
        EXPECT_EQ(machine.currentStates(), c.afterThrow);
        EXPECT_EQ(capture->matching(kMachine + "event ServerStatus::DataStoreAvailable caused unexpected exception")
                      .size(),
                  1u);
        EXPECT_EQ(login->texts(), std::vector<std::string>{"showLogin"}); // the login exit ran, no re-entry

        path->onEntry = nullptr;
        // The follow-up event has to fit the state the region was left in: from 2
        // DataStoreAvailable leads to 3, from 3 Logout leads to 2.
        machine.processEvent(c.afterThrow[0] == 2 ? dataStoreAvailable()
                                                  : EventPtr(boost::make_shared<AppEvents::Logout>()));
        EXPECT_EQ(machine.currentStates(), (States{c.afterThrow[0] == 2 ? 3 : 2, 0}));
        machine.stop();
        // Runs what stop() left queued, such as the path reset after a browse exit, while this
        // round's machine still exists.
        drainNamedQueues();
    }
}

namespace {

// Fails the test when two of its failure calls overlap.
class OverlapCheckingLoginWorkflow : public RecordingLoginWorkflow {
public:
    // fetch_add returns the value before the addition: 0 means this call is alone, 1 or more means
    // another is still inside. calls is raised last, so once it reaches the total, each counted
    // call has also finished its overlap check.
    void showLoginStatus(const LoginStatus::LoginFailure& event) override
    {
        if (inside.fetch_add(1) != 0) {
            overlaps.fetch_add(1);
        }
        // Gives the other thread a chance to run while this call is inside, which makes a missing
        // lock more likely to show.
        std::this_thread::yield();
        RecordingLoginWorkflow::showLoginStatus(event);
        inside.fetch_sub(1);
        calls.fetch_add(1);
    }
    // The counters are atomic because they are touched from more than one thread; plain integers
    // would be a data race of their own.
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> calls{0};
};

} // namespace

TEST_F(WorkflowMachineTest, EventsFromAnotherThreadNeverOverlapPostedEvents)
{
    boost::shared_ptr<OverlapCheckingLoginWorkflow> checking;
    // Replaces the fixture's maker and must come before the controller is built, since checking is
    // set when the maker runs.
    LoginWorkflow::setMaker([&checking]() -> boost::shared_ptr<LoginWorkflow> {
        checking = boost::make_shared<OverlapCheckingLoginWorkflow>();
        return checking;
    });
    channel->SetThreshold(Zyr::Channel::WARN);
    ApplicationState state(boost::make_shared<WorkflowStateController>());
    state.start();
    constexpr int kEach = 200;
    std::thread feeder([&] {
        for (int i = 0; i < kEach; ++i) {
            state.processEventSynchronously(loginFailure());
        }
    });
    for (int i = 0; i < kEach; ++i) {
        state.processEvent(loginFailure());
    }
    feeder.join();
    // The failures are handled in place, so the machine stays in login and each of the 200 fed and
    // 200 posted events reaches the workflow: 400 calls. Waiting for the full number keeps the
    // overlap check from running too early.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return checking->calls == 2 * kEach; }));
    EXPECT_EQ(checking->overlaps, 0);
    state.stop();
}

TEST_F(WorkflowMachineTest, PostedEventsAreRaisedAfterTheMachineAndQueueBehindEventsFedDuringATransition)
{
    const auto machine = boost::make_shared<WorkflowStateController>();
    ApplicationState state(machine);
    state.start();
    std::atomic<int> regionWhenRaised{-1};
    HasEventHandlers handlers;
    // The handler reads the workflow region at the moment of the raise. A 3 for DataStoreAvailable
    // shows that the machine had finished its move to browse before subscribers heard of the
    // event.
    EventBus::sharedInstance().subscribe(
        [&](const EventPtr&) { regionWhenRaised = machine->currentStates()[0]; }, handlers.nextHandlerId(),
        typeid(ServerStatus::DataStoreAvailable));
    EventRecorder logouts(typeid(AppEvents::Logout));

    // No row in login: still raised.
    restartCapture();
    state.processEvent(boost::make_shared<AppEvents::Logout>());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return logouts.events().size() == 1; }));
    EXPECT_EQ(machineLines(), (std::vector<std::string>{noTransition("AppEvents::Logout", 2),
                                                        noTransition("AppEvents::Logout", 0)}));

    // The browse entry posts one event and feeds another: the fed one runs
    // right after the transition, the posted one after the raise.
    bool fed = false;
    path->onEntry = [&] {
        if (std::exchange(fed, true)) {
            return;
        }
        // The posted event comes first on purpose: the log then shows it behind the Launch that is
        // fed after it.
        state.processEvent(boost::make_shared<AppEvents::BecameForeground>());
        state.processEventSynchronously(boost::make_shared<AppEvents::Launch>());
    };
    restartCapture();
    state.processEvent(dataStoreAvailable());
    // Six lines are two for the move to browse, two refusals of Launch and two of
    // BecameForeground. The raise is awaited as well, because the lines alone do not show that it
    // has happened.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return regionWhenRaised == 3 && machineLines().size() == 6; }));
    EXPECT_EQ(machineLines(), (std::vector<std::string>{
                                  leaving("LoginWorkflowController", "ServerStatus::DataStoreAvailable"),
                                  entering("BrowseWorkflowController", "ServerStatus::DataStoreAvailable"),
                                  noTransition("AppEvents::Launch", 3), noTransition("AppEvents::Launch", 0),
                                  noTransition("AppEvents::BecameForeground", 3),
                                  noTransition("AppEvents::BecameForeground", 0)}));
    // The handler refers to local variables, so it has to be gone from the shared bus before they
    // are.
    handlers.unsubscribeAll();
    state.stop();
}
