// The sync machine SyncStatus_: its states, flags and table. Built in an
// object target of its own with MPL's limits raised for its 24 rows; nothing
// of it is visible outside this unit but SyncStateMachine.

#include "Keldar/Data/SyncController.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/Data/SyncStateMachine.h"
#include "Keldar/Workflow/StateMachine.h"

#include <boost/msm/back/tools.hpp>
#include <boost/msm/front/functor_row.hpp>
#include <boost/mpl/vector.hpp>

#include <array>
#include <functional>
#include <mutex>
#include <type_traits>
#include <typeinfo>

namespace SyncFlags {
struct CanRequestSync {};
struct InProgress {};
struct IsOnlineStage {};
struct CareAboutBinaryData {};
} // namespace SyncFlags

struct SyncStatus_;
using SyncStatusMachine = boost::msm::back::state_machine<SyncStatus_>;

namespace SyncStates {

// A state whose entry (and exit) runs a controller hook once the machine's
// atomics show the state just switched to.
template <class S>
struct HookState : StateMachine::SimpleState<S> {
    SyncStateMachine::Impl* owner = nullptr;

    void runHook(const std::function<void(SyncController&)>& hook);
};

struct VerifyingIndex : HookState<VerifyingIndex> {
    using flag_list = boost::mpl::vector<SyncFlags::InProgress>;
    void entry() override
    {
        runHook([](SyncController& c) { c.verifyingIndexOnEntry(); });
    }
};

struct RebuildingIndex : HookState<RebuildingIndex> {
    using flag_list = boost::mpl::vector<SyncFlags::InProgress>;

    template <class Event>
    static RebuildReason reasonFor()
    {
        if (std::is_same<Event, SyncEvents::IndexVerificationFailedEvent>::value) {
            return RebuildReason::IndexInconsistent;
        }
        if (std::is_same<Event, SyncEvents::RebuildRequested>::value) {
            return RebuildReason::Requested;
        }
        return RebuildReason::Unspecified;
    }

    // The hook takes the reason that the event leading here gives.
    template <class Event, class FSM>
    void on_entry(const Event&, FSM&)
    {
        using Machine = typename FSM::ConcreteSM;
        StateMachine::detail::print_entry(StateMachine::detail::nameOf<Machine>(),
                                          StateMachine::detail::nameOf<RebuildingIndex>(),
                                          StateMachine::detail::nameOf<Event>());
        const RebuildReason reason = reasonFor<Event>();
        StateMachine::detail::guarded<Machine, Event>(
            [this, reason] { runHook([reason](SyncController& c) { c.rebuildingIndexOnEntry(reason); }); });
    }
};

struct NotSyncing : HookState<NotSyncing> {
    using flag_list = boost::mpl::vector<SyncFlags::CanRequestSync>;
    void entry() override
    {
        runHook([](SyncController& c) { c.notSyncing(); });
    }
    void exit() override
    {
        runHook([](SyncController& c) { c.syncing(); });
    }
};

struct SyncingOffline : HookState<SyncingOffline> {
    using flag_list = boost::mpl::vector<SyncFlags::InProgress>;
    void entry() override
    {
        runHook([](SyncController& c) { c.startOffline(); });
    }
};

struct VerifyingServer : HookState<VerifyingServer> {
    using flag_list = boost::mpl::vector<SyncFlags::InProgress, SyncFlags::IsOnlineStage>;
    void entry() override
    {
        runHook([](SyncController& c) { c.verifyingServer(); });
    }
};

struct SendingAcks : HookState<SendingAcks> {
    using flag_list = boost::mpl::vector<SyncFlags::InProgress, SyncFlags::IsOnlineStage>;
    void entry() override
    {
        runHook([](SyncController& c) { c.sendingAcks(); });
    }
};

struct SendingUploads : HookState<SendingUploads> {
    using flag_list = boost::mpl::vector<SyncFlags::InProgress, SyncFlags::IsOnlineStage>;
    void entry() override
    {
        runHook([](SyncController& c) { c.sendingUploads(); });
    }
};

struct SyncingLibraries : HookState<SyncingLibraries> {
    using flag_list = boost::mpl::vector<SyncFlags::InProgress, SyncFlags::IsOnlineStage>;
    void entry() override
    {
        runHook([](SyncController& c) { c.syncingLibraries(); });
    }
};

struct SyncingOnline : HookState<SyncingOnline> {
    using flag_list = boost::mpl::vector<SyncFlags::InProgress, SyncFlags::IsOnlineStage>;
    void entry() override
    {
        runHook([](SyncController& c) { c.startOnline(); });
    }
};

struct BinaryData : HookState<BinaryData> {
    using flag_list = boost::mpl::vector<SyncFlags::CanRequestSync, SyncFlags::InProgress, SyncFlags::IsOnlineStage,
                                         SyncFlags::CareAboutBinaryData>;
    void entry() override
    {
        runHook([](SyncController& c) { c.startBinaryData(); });
    }
};

} // namespace SyncStates

struct SyncStatus_ : StateMachine::Definition<SyncStatus_> {
    using initial_state = SyncStates::VerifyingIndex;

    // The back end hands its controller over (as boost::ref) when it makes
    // the machine; the reference never changes.
    explicit SyncStatus_(SyncController& controller) : syncController(controller) {}

    SyncController& syncController;

    template <class Source, class Event, class Target>
    using Row = boost::msm::front::Row<Source, Event, Target, boost::msm::front::none, boost::msm::front::none>;

    // clang-format off
    struct transition_table : boost::mpl::vector<
        Row<SyncStates::VerifyingIndex,   SyncEvents::IndexVerificationPassed,                 SyncStates::NotSyncing>,
        Row<SyncStates::VerifyingIndex,   SyncEvents::IndexVerificationPassedContinueWithSync, SyncStates::SyncingOffline>,
        Row<SyncStates::VerifyingIndex,   SyncEvents::IndexVerificationFailedEvent,            SyncStates::RebuildingIndex>,
        Row<SyncStates::RebuildingIndex,  SyncEvents::IndexRebuildComplete,                    SyncStates::NotSyncing>,
        Row<SyncStates::NotSyncing,       SyncEvents::SyncWasRequested,                        SyncStates::SyncingOffline>,
        Row<SyncStates::NotSyncing,       SyncEvents::RebuildRequested,                        SyncStates::RebuildingIndex>,
        Row<SyncStates::SyncingOffline,   SyncEvents::OfflineDataProcessed,                    SyncStates::VerifyingServer>,
        Row<SyncStates::VerifyingServer,  SyncEvents::ServerVerified,                          SyncStates::SendingAcks>,
        Row<SyncStates::VerifyingServer,  SyncEvents::AbortSync,                               SyncStates::NotSyncing>,
        Row<SyncStates::SendingAcks,      SyncEvents::AcksSent,                                SyncStates::SendingUploads>,
        Row<SyncStates::SendingAcks,      SyncEvents::AcksFailed,                              SyncStates::NotSyncing>,
        Row<SyncStates::SendingAcks,      SyncEvents::AbortSync,                               SyncStates::NotSyncing>,
        Row<SyncStates::SendingUploads,   SyncEvents::UploadsDone,                             SyncStates::SyncingLibraries>,
        Row<SyncStates::SendingUploads,   SyncEvents::UploadsFailed,                           SyncStates::NotSyncing>,
        Row<SyncStates::SyncingLibraries, SyncEvents::LibrariesDone,                           SyncStates::SyncingOnline>,
        Row<SyncStates::SyncingLibraries, SyncEvents::LibrariesFailed,                         SyncStates::NotSyncing>,
        Row<SyncStates::SyncingLibraries, SyncEvents::AbortSync,                               SyncStates::NotSyncing>,
        Row<SyncStates::SyncingOnline,    SyncEvents::OnlineSyncDone,                          SyncStates::BinaryData>,
        Row<SyncStates::SyncingOnline,    SyncEvents::OnlineSyncFailed,                        SyncStates::SyncingOffline>,
        Row<SyncStates::SyncingOnline,    SyncEvents::AbortSync,                               SyncStates::NotSyncing>,
        Row<SyncStates::BinaryData,       SyncEvents::BinaryDataDone,                          SyncStates::NotSyncing>,
        Row<SyncStates::BinaryData,       SyncEvents::BinaryDataFailed,                        SyncStates::NotSyncing>,
        Row<SyncStates::BinaryData,       SyncEvents::SyncWasRequested,                        SyncStates::SyncingOffline>,
        Row<SyncStates::BinaryData,       SyncEvents::AbortSync,                               SyncStates::NotSyncing>
    > {};
    // clang-format on
};

static_assert(std::is_constructible_v<SyncStatus_, SyncController&> && !std::is_default_constructible_v<SyncStatus_>,
              "the machine's front end is made with its controller");

struct SyncStateMachine::Impl {
    Impl(SyncStateMachine& outer, SyncController& controller)
        : outer(outer), machine(boost::ref(controller))
    {
        bind<SyncStates::VerifyingIndex>(SyncState::VerifyingIndex);
        bind<SyncStates::RebuildingIndex>(SyncState::RebuildingIndex);
        bind<SyncStates::NotSyncing>(SyncState::NotSyncing);
        bind<SyncStates::SyncingOffline>(SyncState::SyncingOffline);
        bind<SyncStates::VerifyingServer>(SyncState::VerifyingServer);
        bind<SyncStates::SendingAcks>(SyncState::SendingAcks);
        bind<SyncStates::SendingUploads>(SyncState::SendingUploads);
        bind<SyncStates::SyncingLibraries>(SyncState::SyncingLibraries);
        bind<SyncStates::SyncingOnline>(SyncState::SyncingOnline);
        bind<SyncStates::BinaryData>(SyncState::BinaryData);
    }

    template <class S>
    void bind(SyncState state)
    {
        machine.get_state<S&>().owner = this;
        statesById[boost::msm::back::get_state_id<SyncStatusMachine::stt, S>::value] = state;
    }

    // Copies the active state and its flags into the atomics.
    void refresh()
    {
        outer.state_ = statesById[machine.current_state()[0]];
        // The flag query refills one table shared by every machine of this
        // type on each call, so machines on two threads must take turns.
        static std::mutex flagTableMutex;
        const std::lock_guard<std::mutex> flagTableLock(flagTableMutex);
        outer.canRequestSync_ = machine.is_flag_active<SyncFlags::CanRequestSync>();
        outer.inProgress_ = machine.is_flag_active<SyncFlags::InProgress>();
        outer.isOnlineStage_ = machine.is_flag_active<SyncFlags::IsOnlineStage>();
        outer.careAboutBinaryData_ = machine.is_flag_active<SyncFlags::CareAboutBinaryData>();
    }

    void markHookFailed() { outer.hookFailed_ = true; }

    template <class E>
    bool feedIf(const Event& event, bool& handled)
    {
        if (typeid(event) != typeid(E)) {
            return false;
        }
        handled = machine.process_event(static_cast<const E&>(event)) != boost::msm::back::HANDLED_FALSE;
        return true;
    }

    SyncStateMachine& outer;
    SyncStatusMachine machine;
    std::array<SyncState, 10> statesById{};
};

template <class S>
void SyncStates::HookState<S>::runHook(const std::function<void(SyncController&)>& hook)
{
    owner->refresh();
    try {
        hook(owner->machine.syncController);
    } catch (...) {
        owner->markHookFailed();
        throw;
    }
}

SyncStateMachine::SyncStateMachine(SyncController& controller) : impl_(std::make_unique<Impl>(*this, controller)) {}

SyncStateMachine::~SyncStateMachine() = default;

void SyncStateMachine::start()
{
    started_ = true;
    // MSM reports a hook's exception during an event but lets one from the
    // first state's entry escape start(); report it the same way, so the
    // caller sees only the hook failure and the machine is still started.
    try {
        impl_->machine.start();
    } catch (const std::exception&) {
        StateMachine::detail::print_unexpected_exception(StateMachine::detail::nameOf<SyncStatusMachine>(),
                                                         [] { return std::string("start"); });
    }
    impl_->refresh();
}

bool SyncStateMachine::processEvent(const Event& event)
{
    using namespace SyncEvents;
    bool handled = false;
    const bool known = impl_->feedIf<SyncWasRequested>(event, handled) || impl_->feedIf<SyncCancelled>(event, handled)
                       || impl_->feedIf<AbortSync>(event, handled) || impl_->feedIf<RebuildRequested>(event, handled)
                       || impl_->feedIf<IndexVerificationPassed>(event, handled)
                       || impl_->feedIf<IndexVerificationPassedContinueWithSync>(event, handled)
                       || impl_->feedIf<IndexVerificationFailedEvent>(event, handled)
                       || impl_->feedIf<IndexRebuildComplete>(event, handled)
                       || impl_->feedIf<OfflineDataProcessed>(event, handled)
                       || impl_->feedIf<ServerVerified>(event, handled) || impl_->feedIf<AcksSent>(event, handled)
                       || impl_->feedIf<AcksFailed>(event, handled) || impl_->feedIf<UploadsDone>(event, handled)
                       || impl_->feedIf<UploadsFailed>(event, handled) || impl_->feedIf<LibrariesDone>(event, handled)
                       || impl_->feedIf<LibrariesFailed>(event, handled)
                       || impl_->feedIf<OnlineSyncDone>(event, handled)
                       || impl_->feedIf<OnlineSyncFailed>(event, handled)
                       || impl_->feedIf<BinaryDataDone>(event, handled)
                       || impl_->feedIf<BinaryDataFailed>(event, handled);
    impl_->refresh();
    return known && handled;
}
