#pragma once
// TerminateController: the terminate state of the application's workflow
// machine. A NeedRestart takes the machine there, and from then on it takes
// no event. Telling the user that the program must be restarted is the
// platform's: it defines showTerminateScreen, which the state calls with the
// event on entering (without an entry line of its own).

#include <boost/msm/front/states.hpp>

namespace AppEvents {
class NeedRestart;
}

class TerminateController : public boost::msm::front::terminate_state<> {
public:
    TerminateController() = default;
    virtual ~TerminateController() = default;

    static void showTerminateScreen(const AppEvents::NeedRestart& event);

    template <class Event, class FSM>
    void on_entry(const Event& event, FSM&)
    {
        showTerminateScreenFor(event);
    }

private:
    static void showTerminateScreenFor(const AppEvents::NeedRestart& event) { showTerminateScreen(event); }
    // Only a NeedRestart leads here; any other event shows nothing.
    template <class Event>
    static void showTerminateScreenFor(const Event&)
    {
    }
};
