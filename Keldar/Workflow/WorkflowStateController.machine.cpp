// The application's workflow machine WorkflowStateController_: its two
// regions, its 14 rows and the feeding of posted events by type. Built in an
// object target of its own; only WorkflowStateController shows outside.

#include "Keldar/Server/ServerStatus.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/ErrorStates.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/Workflow/LoginWorkflowController.h"
#include "Keldar/Workflow/NoViewController.h"
#include "Keldar/Workflow/PathWorkflowController.h"
#include "Keldar/Workflow/StateMachine.h"
#include "Keldar/Workflow/TerminateController.h"
#include "Keldar/Workflow/WorkflowStateController.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/EventBus.h"

#include <boost/msm/front/functor_row.hpp>
#include <boost/mpl/vector.hpp>

#include <typeinfo>

// The front-end from which MSM builds the machine. Both regions are active at once, and an event
// moves just the region whose current state has a row for it. NeedRestart, for instance, takes
// region 1 from AllOkay to TerminateController, while region 0 has no row for it and stays in its
// controller.
struct WorkflowStateController_ : StateMachine::Definition<WorkflowStateController_> {
    // A region records its new state only once the target was entered: a
    // throwing entry leaves it at the source, and the target's entry still
    // sees the source as current.
    typedef boost::msm::active_state_switch_after_entry active_state_switch_policy;
    // The machine's start() hands an InitEvent to the entry of the initial states, and its stop()
    // hands an ExitEvent to the exit of the current ones.
    typedef StateMachine::InitEvent initial_event;
    typedef StateMachine::ExitEvent final_event;

    // The order here numbers the regions: the login controller opens region 0 and AllOkay region
    // 1, so currentStates() reads {2, 0} until a region moves.
    typedef boost::mpl::vector<LoginWorkflowController, ErrorStates::AllOkay> initial_state;

    using none = boost::msm::front::none;
    // The guard is fixed to none, so a row fires whenever its source is current. A target of none
    // makes the row internal: its action runs, but the state is neither left nor entered again.
    template <class Source, class Event, class Target, class Action = none>
    using Row = boost::msm::front::Row<Source, Event, Target, Action, none>;
    using StateEvent = StateMachine::StateEvent;

    // The row order fixes MSM's state numbers (sources, then targets):
    // 0 AllOkay, 1 NoViewController, 2 LoginWorkflowController,
    // 3 PathWorkflowController, 4 TerminateController.
    // clang-format off
    struct transition_table : boost::mpl::vector<
        Row<ErrorStates::AllOkay,    AppEvents::NeedRestart,            TerminateController>,
        Row<NoViewController,        AppEvents::BecameForeground,       none,                    StateEvent>,
        Row<NoViewController,        AppEvents::ConfigBecameForeground, none,                    StateEvent>,
        Row<NoViewController,        AppEvents::Logout,                 LoginWorkflowController, StateEvent>,
        Row<NoViewController,        AppEvents::RestoreLogin,           LoginWorkflowController>,
        Row<NoViewController,        ServerStatus::DataStoreAvailable,  PathWorkflowController,  StateEvent>,
        Row<LoginWorkflowController, LoginStatus::AttemptLogin,         none,                    StateEvent>,
        Row<LoginWorkflowController, LoginStatus::LoginSuccess,         none,                    StateEvent>,
        Row<LoginWorkflowController, LoginStatus::LoginFailure,         none,                    StateEvent>,
        Row<LoginWorkflowController, ServerStatus::DataStoreAvailable,  PathWorkflowController,  StateEvent>,
        Row<LoginWorkflowController, AppEvents::ViewDestroyed,          NoViewController,        StateEvent>,
        Row<PathWorkflowController,  AppEvents::Logout,                 LoginWorkflowController, StateEvent>,
        Row<PathWorkflowController,  LoginStatus::LoginFailure,         LoginWorkflowController, StateEvent>,
        Row<PathWorkflowController,  AppEvents::ViewDestroyed,          NoViewController,        StateEvent>
    > {};
    // clang-format on
};

using WorkflowMachine = boost::msm::back::state_machine<WorkflowStateController_>;

struct WorkflowStateController::Impl {
    // Compares the exact dynamic type, so an event of a class derived from E is not taken. The
    // cast matters because MSM picks rows by the static type. True means that the event was handed
    // over, not that a row took it: Launch and RestoreConfig have no row, yet count as known.
    template <class E>
    bool feedIf(const Event& event)
    {
        if (typeid(event) != typeid(E)) {
            return false;
        }
        machine.process_event(static_cast<const E&>(event));
        return true;
    }

    WorkflowMachine machine;
};

WorkflowStateController::WorkflowStateController() : impl_(std::make_unique<Impl>()) {}

// Defaulted here because unique_ptr can delete Impl only where its definition is complete.
WorkflowStateController::~WorkflowStateController() = default;

void WorkflowStateController::start()
{
    // Entry hooks of the initial states run under this lock. A hook that posts an event from this
    // thread locks again, which only a recursive mutex allows.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    impl_->machine.start();
}

void WorkflowStateController::stop()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    impl_->machine.stop();
}

void WorkflowStateController::processEvent(const EventPtr& event)
{
    // An empty pointer is dropped without a report; the typeid comparisons further down need an
    // object.
    if (!event) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const Event& e = *event;
    // The chain stops at the first type that fits, so an event is fed at most once. A Logout fails
    // the first four comparisons, is processed at the fifth and skips the rest.
    const bool known = impl_->feedIf<AppEvents::Launch>(e) || impl_->feedIf<LoginStatus::AttemptLogin>(e)
                       || impl_->feedIf<AppEvents::BecameForeground>(e)
                       || impl_->feedIf<AppEvents::ConfigBecameForeground>(e) || impl_->feedIf<AppEvents::Logout>(e)
                       || impl_->feedIf<AppEvents::NeedRestart>(e) || impl_->feedIf<AppEvents::RestoreConfig>(e)
                       || impl_->feedIf<AppEvents::RestoreLogin>(e) || impl_->feedIf<LoginStatus::LoginFailure>(e)
                       || impl_->feedIf<LoginStatus::LoginSuccess>(e)
                       || impl_->feedIf<ServerStatus::DataStoreAvailable>(e);
    // Reached only for types outside the chain; a known event without a row is left to MSM's own
    // no-transition handling.
    if (!known) {
        ZYR_ERROR("StateMachine", "WorkflowStateController_ takes no event of type {0}", e.getTypeName());
    }
}

std::array<int, 2> WorkflowStateController::currentStates() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // MSM returns a pointer into the machine, so both numbers are copied while the lock is held. A
    // call from a target's entry still reads the source's number.
    const int* states = impl_->machine.current_state();
    return {states[0], states[1]};
}
