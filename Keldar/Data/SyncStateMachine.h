#pragma once
// SyncStateMachine: the sync controller's machine (SyncStatus_ over the
// state-machine base, in SyncStatus.machine.cpp), seen without MSM. The
// machine has no guards and no actions: every state runs one controller hook
// on entry (and NotSyncing runs syncing() on exit).
//
// MSM is not thread-safe: start and processEvent must be called on one
// thread at a time (the controller starts it on the UI thread and then feeds
// it only on the main worker queue). The state and the flags are atomics
// that the states refresh right after each switch, before any hook runs, so
// any thread may read them.

#include <atomic>
#include <memory>

class Event;
class SyncController;

// The states in the order of their declaration; VerifyingIndex is initial.
enum class SyncState : int {
    VerifyingIndex,
    RebuildingIndex,
    NotSyncing,
    SyncingOffline,
    VerifyingServer,
    SendingAcks,
    SendingUploads,
    SyncingLibraries,
    SyncingOnline,
    BinaryData,
};

class SyncStateMachine {
public:
    // Bound to the controller whose hooks the states run; not started.
    explicit SyncStateMachine(SyncController& controller);
    ~SyncStateMachine();
    SyncStateMachine(const SyncStateMachine&) = delete;
    SyncStateMachine& operator=(const SyncStateMachine&) = delete;

    // Enters VerifyingIndex, running its hook.
    void start();
    bool isStarted() const { return started_.load(); }
    // Feeds one of the SyncEvents; false when the active state has no row
    // for it (the base has logged that). An event of another class is not
    // handled. Fed from inside a hook, the event waits for the running
    // transition and counts as handled.
    bool processEvent(const Event& event);

    SyncState state() const { return state_.load(); }
    bool canRequestSync() const { return canRequestSync_.load(); }
    bool inProgress() const { return inProgress_.load(); }
    bool isOnlineStage() const { return isOnlineStage_.load(); }
    bool careAboutBinaryData() const { return careAboutBinaryData_.load(); }

    // Whether a hook threw since the last call (the base reported it and
    // the machine stayed where it had switched to); clears the mark.
    bool takeHookFailure() { return hookFailed_.exchange(false); }

    struct Impl;

private:
    friend struct Impl;

    std::unique_ptr<Impl> impl_;
    std::atomic<bool> started_{false};
    std::atomic<SyncState> state_{SyncState::VerifyingIndex};
    std::atomic<bool> canRequestSync_{false};
    std::atomic<bool> inProgress_{true};
    std::atomic<bool> isOnlineStage_{false};
    std::atomic<bool> careAboutBinaryData_{false};
    std::atomic<bool> hookFailed_{false};
};
