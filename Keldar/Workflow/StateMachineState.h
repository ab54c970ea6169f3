#pragma once
// The state part of the state-machine base: what a state class needs and no
// more (MSM's front-end state, not its back end), so the headers of the
// workflow controllers can be included anywhere. Machines include
// StateMachine.h, which brings this in.

#include "Keldar/Workflow/StateMachineLog.h"
#include "Ostrum/Debug/PrettyTypeName.h"

#include <boost/msm/front/states.hpp>

#include <exception>

namespace StateMachine {
namespace detail {

template <class T>
NameOf nameOf()
{
    return [] { return Zyr::PrettyTypeName<T>(); };
}

// Runs a hook or an action: std::exception goes on to MSM, which reports it
// through exception_caught; anything else is reported here.
template <class Machine, class Event, class F>
void guarded(F&& f)
{
    try {
        f();
    } catch (const std::exception&) {
        throw;
    } catch (...) {
        print_unexpected_exception(nameOf<Machine>(), nameOf<Event>());
    }
}

} // namespace detail

// A state without data; subclasses override entry and exit.
template <class S>
struct SimpleState : boost::msm::front::state<> {
    virtual ~SimpleState() = default;
    virtual void entry() {}
    virtual void exit() {}

    template <class Event, class FSM>
    void on_entry(const Event&, FSM&)
    {
        using Machine = typename FSM::ConcreteSM;
        detail::print_entry(detail::nameOf<Machine>(), detail::nameOf<S>(), detail::nameOf<Event>());
        detail::guarded<Machine, Event>([this] { entry(); });
    }

    template <class Event, class FSM>
    void on_exit(const Event&, FSM&)
    {
        using Machine = typename FSM::ConcreteSM;
        detail::print_exit(detail::nameOf<Machine>(), detail::nameOf<S>(), detail::nameOf<Event>());
        detail::guarded<Machine, Event>([this] { exit(); });
    }
};

} // namespace StateMachine
