#pragma once
// WorkQueue: the core's one way to post work. A task is handed over with a
// DispatchType saying where it runs (the caller, the serial main worker
// queue, a new thread, the worker pool, the sequential queue or the main
// thread). Every task runs inside the task guard (TaskGuard.h): an exception
// is logged on "WorkQueue" and never reaches the poster or the queue.
//
// This class dispatches by type and runs tasks on the caller and on new
// threads; the queues behind the abstract operations belong to the
// implementation (WorkQueueBridgeAdapter), which sharedInstance() returns.
// Every operation may be called from any thread; a posting operation copies
// its task, so the caller's object may go away at once. shutdown() only marks
// the component: tasks are still accepted and run.

#include "Ostrum/Component.h"
#include "Ostrum/Task/DispatchType.h"
#include "Ostrum/Task/Joinable.h"

#include <boost/shared_ptr.hpp>

#include <chrono>
#include <cstdint>
#include <functional>

class WorkQueue : public Zyr::Component {
public:
    using Runnable = std::function<void()>;

    // How often yieldUIThreadUntil() asks its predicate.
    static constexpr std::chrono::milliseconds yieldStep{100};

    // The process-wide queue, made on the first call, which has to happen
    // before concurrent use (the application's start-up makes it).
    static WorkQueue& sharedInstance();

    // Does nothing, so a shut-down flag once set stays set.
    void init() override;
    ~WorkQueue() override;

    virtual void shutdownAndRestart();
    virtual void perform(const Runnable& task, DispatchType type);
    virtual void performOnWorkerThread(const Runnable& task) = 0;
    // Always posted, also when the caller is the UI thread.
    virtual void performOnUIThread(const Runnable& task) = 0;
    // On the UI thread runs the task at once, elsewhere performOnUIThread().
    virtual void performOnUIThreadOrNow(const Runnable& task);
    virtual void performOnMainWorkerThread(const Runnable& task) = 0;
    // A detached thread that nobody joins.
    virtual void performOnNewThread(const Runnable& task);
    // A new thread whose handle is finished after the task, also when it threw.
    virtual boost::shared_ptr<Joinable> performOnNewThreadJoinable(const Runnable& task);
    virtual void performSequential(const Runnable& task) = 0;
    virtual void suspendMainThreadWork() = 0;
    virtual void resumeMainThreadWork() = 0;
    virtual bool currentThreadIsUI() = 0;
    // Asks the predicate every yieldStep until it holds (true) or the time-out
    // has passed (false); a negative time-out waits without limit. The
    // predicate is asked at least once. Here the calling thread sleeps
    // between the checks.
    virtual bool yieldUIThreadUntil(const std::function<bool()>& predicate, std::int64_t timeoutMillis);
    virtual void performIndexUpdate(const Runnable& task);

protected:
    // The loop of yieldUIThreadUntil(): between two checks of the predicate
    // it calls pause, which is to take about one yieldStep.
    static bool checkUntil(const std::function<bool()>& predicate, std::int64_t timeoutMillis,
                           const std::function<void()>& pause);
};
