#pragma once
// ApplicationState: owner of the application's workflow machine. Events fed
// through processEvent are queued on the serial main worker queue, where the
// machine processes them one at a time in feeding order and each is then
// raised on the event bus (main worker queue delivery). The synchronous form
// gives the event to the machine at once on the caller's thread and does not
// raise it; it is for the callers that must see the machine's reaction
// before they go on (the launch, a login attempt).
//
// Made by Application::init without entering a state; started by doStartup
// and stopped at shut-down, on the main thread. processEvent may be called
// from any thread.
//
// Each new ApplicationState makes its machine the process's current one.
// No machine is ever destroyed while the process runs (a replaced one is
// kept, and the current one outlives static destruction): bus handlers and
// UI tasks of its controllers hold plain pointers to them.

#include "Keldar/Workflow/ApplicationStateMachine.h"
#include "Ostrum/Event.h"

#include <boost/shared_ptr.hpp>

class ApplicationState {
public:
    ApplicationState();
    // Over a machine made elsewhere (tests that drive a real machine where
    // the maker makes a double).
    explicit ApplicationState(ApplicationStateMachinePtr machine);
    ~ApplicationState();
    ApplicationState(const ApplicationState&) = delete;
    ApplicationState& operator=(const ApplicationState&) = delete;

    void start();
    void stop();
    void processEvent(const EventPtr& event);
    void processEventSynchronously(const EventPtr& event);

    // The machine of the ApplicationState made last; empty before the first.
    static ApplicationStateMachinePtr currentMachine();

private:
    const ApplicationStateMachinePtr machine_;
};

using ApplicationStatePtr = boost::shared_ptr<ApplicationState>;
