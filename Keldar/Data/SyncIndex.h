#pragma once
// SyncIndex: one run of applying the server's change lists to the device's
// store, as the sync controller sees it. The controller creates a run,
// starts it once, may cancel it and wait for it, and is called back once
// (SyncController::syncIndexDone) when the run has ended. Any thread may
// call; waitUntilDone blocks its caller.

class SyncIndex {
public:
    virtual ~SyncIndex();
    // Begins the run and returns at once; called once per run.
    virtual void startSync() = 0;
    // Asks the run to stop and returns at once; the run still ends (and
    // reports) once its pending operations have drained.
    virtual void cancel() = 0;
    // Blocks until no operation of the run is pending, polling every 100 ms.
    virtual void waitUntilDone() = 0;
};
