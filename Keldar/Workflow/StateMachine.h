#pragma once
// The base of the system's state machines, over Boost.MSM. Include it only
// in a machine's own translation unit (see velmor_state_machine_unit): the
// machine's header shows nothing of MSM or MPL, so units built with
// different MPL limits never share a type.
//
// Transitions switch the active state to the target before the source's
// exit hook runs; an event fed while a transition runs waits in MSM's queue
// until that transition has finished. An event without a row is logged and
// changes nothing. Every exception leaving a hook or an action is reported
// and never leaves process_event: MSM catches std::exception and calls
// exception_caught; the wrappers here catch everything else.

#include "Keldar/Workflow/StateMachineState.h"

#include <boost/msm/active_state_switching_policies.hpp>
#include <boost/msm/back/state_machine.hpp>
#include <boost/msm/front/state_machine_def.hpp>

namespace StateMachine {

// The events that a machine's start() and stop() name in their entry and
// exit lines, where its definition declares them its initial_event and
// final_event.
struct InitEvent {};
struct ExitEvent {};

template <class D>
struct Definition : boost::msm::front::state_machine_def<D> {
    typedef boost::msm::active_state_switch_before_transition active_state_switch_policy;

    template <class FSM, class Event>
    void no_transition(const Event&, FSM&, int state)
    {
        detail::print_no_transition(detail::nameOf<D>(), detail::nameOf<Event>(), state);
    }

    template <class FSM, class Event>
    void exception_caught(const Event&, FSM&, std::exception&)
    {
        detail::print_unexpected_exception(detail::nameOf<D>(), detail::nameOf<Event>());
    }
};

// Row action: hands the event to the target state's event(evt) (the state
// itself on an internal row).
struct StateEvent {
    template <class Event, class FSM, class Source, class Target>
    void operator()(const Event& evt, FSM&, Source&, Target& target)
    {
        detail::guarded<typename FSM::ConcreteSM, Event>([&] { target.event(evt); });
    }
};

} // namespace StateMachine
