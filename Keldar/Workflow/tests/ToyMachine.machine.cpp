/*
 * Runs a small Boost.MSM machine whose hooks write what they see into a journal. The constructor
 * hands Busy and Done the same three pointers, to the machine, its owner and the journal, and this
 * has to happen before start() because the hooks use them without a null check. After that each
 * public method feeds one event, and the transition table decides which hooks run. The owner's
 * public switches are read when a hook runs, so a test may change them between events.
 */
#include "Keldar/Workflow/tests/ToyMachine.h"

#include "Keldar/Workflow/StateMachine.h"

#include <boost/msm/front/functor_row.hpp>

#include <stdexcept>

namespace Toy {

struct Start {};
struct Finish {};
struct Reset {};
struct Poke {};

struct Machine_;
using Machine = boost::msm::back::state_machine<Machine_>;

// What every state of the toy reaches: the back-end and its owner.
struct Context {
    Machine* fsm = nullptr;
    ToyMachine* owner = nullptr;
    std::vector<std::string>* journal = nullptr;

    void note(const std::string& line) const;
};

struct Machine_ : StateMachine::Definition<Machine_> {
    struct Idle : StateMachine::SimpleState<Idle> {};

    struct Busy : StateMachine::SimpleState<Busy> {
        void entry() override;
        void exit() override;
        void event(const Poke&) { context.note("Busy.event(Poke)"); }
        Context context;
    };

    struct Done : StateMachine::SimpleState<Done> {
        void entry() override { context.note("Done.entry"); }
        void exit() override;
        Context context;
    };

    using initial_state = Idle;

    template <class Source, class Event, class Target, class Action = boost::msm::front::none>
    using Row = boost::msm::front::Row<Source, Event, Target, Action, boost::msm::front::none>;
    using none = boost::msm::front::none;
    // Row order matters beyond matching: Boost.MSM numbers the states by their first appearance as
    // a source, giving Idle 0, Busy 1 and Done 2, the numbers tests compare. The Poke row has no
    // target, so it runs its action without exit or entry.
    struct transition_table
        : boost::mpl::vector<Row<Idle, Start, Busy>, Row<Busy, Finish, Done>,
                             Row<Busy, Poke, none, StateMachine::StateEvent>, Row<Done, Reset, Idle>> {};
};

void Context::note(const std::string& line) const
{
    // The machine has a single region, so element 0 is the whole active state. A note in Busy's
    // exit on the way to Done reads "Busy.exit active=2".
    journal->push_back(line + " active=" + std::to_string(fsm->current_state()[0]));
}

void Machine_::Busy::entry()
{
    context.note("Busy.entry");
    if (context.owner->feedFinishOnEntry) {
        // A transition is under way here, so the back-end queues Finish and returns; the note
        // below is written before Busy is left.
        context.fsm->process_event(Finish());
        context.note("Busy.entry fed Finish");
    }
}

void Machine_::Busy::exit()
{
    context.note("Busy.exit");
}

void Machine_::Done::exit()
{
    // Noted before the throw, so the journal shows the attempt to leave even when it fails.
    context.note("Done.exit");
    switch (context.owner->doneExitThrows) {
    case ToyMachine::Throw::Nothing:
        return;
    case ToyMachine::Throw::RuntimeError:
        throw std::runtime_error("Done cannot be left");
    case ToyMachine::Throw::Int:
        throw 42;
    }
}

} // namespace Toy

struct ToyMachine::Impl {
    Toy::Machine machine;
    std::vector<std::string> journal;
};

ToyMachine::ToyMachine() : impl_(std::make_unique<Impl>())
{
    const Toy::Context context{&impl_->machine, this, &impl_->journal};
    // The reference form reaches the state object stored inside the machine, so the context lands
    // where the hooks will read it.
    impl_->machine.get_state<Toy::Machine_::Busy&>().context = context;
    impl_->machine.get_state<Toy::Machine_::Done&>().context = context;
}

ToyMachine::~ToyMachine() = default;

void ToyMachine::start()
{
    impl_->machine.start();
}

void ToyMachine::begin()
{
    impl_->machine.process_event(Toy::Start());
}

void ToyMachine::finish()
{
    impl_->machine.process_event(Toy::Finish());
}

void ToyMachine::reset()
{
    impl_->machine.process_event(Toy::Reset());
}

void ToyMachine::poke()
{
    impl_->machine.process_event(Toy::Poke());
}

int ToyMachine::state() const
{
    return impl_->machine.current_state()[0];
}

std::vector<std::string> ToyMachine::journal() const
{
    return impl_->journal;
}
