#pragma once
// MainRunLoop: the run loop of the process's main thread (the initial thread
// unless bindToCurrentThread() named another one before any use). It holds a
// thread-safe queue of tasks and one-shot timers and runs them on the main
// thread, tasks in posting order and timers in deadline order, never before
// their deadline. A timer may run up to its leeway late by design; beyond
// that only when the main thread is busy.
//
// Threads: post(), addTimer(), cancelTimer(), stop() and isMainThread() may
// be called from any thread; run(), runUntil() and runOnce() only on the main
// thread. Tasks must not throw (the queues wrap what they post in their own
// guard); an exception escaping a task ends the process.
//
// Driver hook: when another event loop owns the main thread (the desktop
// toolkit's), it installs a Driver. wakeUp() is then called from any thread
// whenever a task is posted or a timer added; the driver answers by calling
// runOnce() on the main thread and arranging another runOnce() when
// nextTimer() is due (its leeway says how coarse that wake-up may be). run()/runUntil() are not used in that setup.
//
// Modes: a timer runs in every turn, or (TimerMode::DefaultOnly, the core
// scheduler's) only in a turn of the default mode, as on a platform run
// loop whose modal panels leave default-mode timers waiting. A driver that
// runs a modal window turns the loop with RunMode::Modal; run(), runUntil()
// and a plain runOnce() are default turns.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace Halvik {

class MainRunLoop {
public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;
    using TimerId = std::uint64_t;

    // When the earliest timer is due, and how late it may run by design.
    struct TimerInfo {
        Clock::time_point deadline;
        std::chrono::nanoseconds leeway;
    };

    enum class TimerMode { Common, DefaultOnly };
    enum class RunMode { Default, Modal };

    class Driver {
    public:
        virtual ~Driver() = default;
        // Any thread: there is new work; call runOnce() on the main thread soon.
        virtual void wakeUp() = 0;
    };

    // Nested runUntil() calls deeper than this are refused.
    static constexpr int maxNestingDepth = 16;

    // The process-wide loop, made on first use and never destroyed.
    static MainRunLoop& shared();
    // Makes the calling thread the main thread. Called once, first thing in
    // main(), before other threads exist.
    static void bindToCurrentThread();
    static bool isMainThread();

    MainRunLoop(const MainRunLoop&) = delete;
    MainRunLoop& operator=(const MainRunLoop&) = delete;

    void post(Task task);

    // A one-shot timer; its task runs on the main thread no earlier than the
    // deadline. The id serves to cancel it until it has fired.
    TimerId addTimer(Clock::time_point deadline, std::chrono::nanoseconds leeway, Task task,
                     TimerMode mode = TimerMode::Common);
    // True when the timer was still waiting; its task is then dropped unrun.
    bool cancelTimer(TimerId id);
    // The earliest timer a turn of that mode would run.
    std::optional<TimerInfo> nextTimer(RunMode mode = RunMode::Default) const;

    // Runs tasks and timers until stop().
    void run();
    // Runs tasks and timers until the deadline passes or stop() is called;
    // true when stop() ended it. May be called from inside a task (nesting);
    // beyond maxNestingDepth it logs a warning and returns false at once.
    bool runUntil(Clock::time_point deadline);
    // Ends the innermost run()/runUntil(); when none is running, the next one
    // returns at once.
    void stop();
    // One non-blocking turn: the timers of that mode that are due and the
    // tasks posted before the turn began. True when anything ran.
    bool runOnce(RunMode mode = RunMode::Default);
    // How many run()/runUntil() calls are active on the main thread.
    int nestingDepth() const { return depth_; }

    void setDriver(std::shared_ptr<Driver> driver);

private:
    struct Timer {
        TimerInfo info;
        Task task;
        TimerMode mode;
    };
    using TimerKey = std::pair<Clock::time_point, TimerId>;

    MainRunLoop() = default;
    void requireMainThread(const char* operation) const;
    void wakeDriver();
    bool takeStopRequest();
    bool runDueTimers(RunMode mode);
    // The earliest timer a turn of the mode runs; the caller holds mutex_.
    template <typename Timers>
    static auto firstTimerFor(Timers& timers, RunMode mode);
    bool runQueuedTasks(std::size_t limit);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::map<TimerKey, Timer> timers_;
    std::unordered_map<TimerId, Clock::time_point> timerDeadlines_;
    TimerId nextTimerId_ = 1;
    bool stopRequested_ = false;
    std::shared_ptr<Driver> driver_;
    int depth_ = 0; // main thread only
};

} // namespace Halvik
