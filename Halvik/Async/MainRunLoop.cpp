/*
 * Feeds tasks and timers from other threads to the main thread through one mutex. Producers change
 * the containers under mutex_, release it, then notify the condition variable and the driver. The
 * main thread takes one item at a time under the lock and runs it unlocked, so a task may post,
 * add or cancel timers, or nest another runUntil(). A waiting timer sits in two maps, one ordered
 * by deadline and one indexed by id, which must change together.
 */
#include "Halvik/Async/MainRunLoop.h"

#include "Halvik/Util/Log.h"

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace Halvik {

namespace {
std::atomic<pid_t> boundMainThread{0};

pid_t currentThreadId()
{
    thread_local pid_t tid = ::gettid();
    return tid;
}

// Tasks must not throw: an escaping exception terminates here, at the task,
// rather than unwinding through the loop (or a foreign toolkit's loop).
void runTask(MainRunLoop::Task& task) noexcept
{
    task();
}
} // namespace

MainRunLoop& MainRunLoop::shared()
{
    static MainRunLoop* loop = new MainRunLoop();
    return *loop;
}

void MainRunLoop::bindToCurrentThread()
{
    boundMainThread.store(currentThreadId());
    shared();
}

bool MainRunLoop::isMainThread()
{
    // 0 means no thread was bound; the initial thread is then recognised by its thread id, which
    // equals the process id on Linux.
    pid_t bound = boundMainThread.load();
    return currentThreadId() == (bound != 0 ? bound : ::getpid());
}

void MainRunLoop::requireMainThread(const char* operation) const
{
    if (!isMainThread()) {
        throw std::logic_error(std::string("MainRunLoop::") + operation + " called off the main thread");
    }
}

void MainRunLoop::post(Task task)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
    wakeDriver();
}

MainRunLoop::TimerId MainRunLoop::addTimer(Clock::time_point deadline, std::chrono::nanoseconds leeway, Task task,
                                           TimerMode mode)
{
    TimerId id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextTimerId_++;
        // The id in the key breaks ties: timers 5 and 6 with the same deadline both fit in the
        // map, and 5 runs first.
        timers_.emplace(TimerKey{deadline, id}, Timer{TimerInfo{deadline, leeway}, std::move(task), mode});
        timerDeadlines_.emplace(id, deadline);
    }
    wake_.notify_all();
    wakeDriver();
    return id;
}

bool MainRunLoop::cancelTimer(TimerId id)
{
    // Destroying a task can run destructors of its captures, and one that called back into the
    // loop would deadlock on the non-recursive mutex_.
    Task dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = timerDeadlines_.find(id);
        if (found == timerDeadlines_.end()) {
            return false;
        }
        auto timer = timers_.find(TimerKey{found->second, id});
        dropped = std::move(timer->second.task);
        timers_.erase(timer);
        timerDeadlines_.erase(found);
    }
    return true; // the task is released outside the lock
}

template <typename Timers>
auto MainRunLoop::firstTimerFor(Timers& timers, RunMode mode)
{
    auto timer = timers.begin();
    // With a DefaultOnly timer due first and a Common one second, a modal turn picks the second
    // and leaves the first waiting.
    if (mode == RunMode::Modal) {
        while (timer != timers.end() && timer->second.mode == TimerMode::DefaultOnly) {
            ++timer;
        }
    }
    return timer;
}

std::optional<MainRunLoop::TimerInfo> MainRunLoop::nextTimer(RunMode mode) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto timer = firstTimerFor(timers_, mode);
    if (timer == timers_.end()) {
        return std::nullopt;
    }
    return timer->second.info;
}

void MainRunLoop::setDriver(std::shared_ptr<Driver> driver)
{
    std::lock_guard<std::mutex> lock(mutex_);
    driver_ = std::move(driver);
}

void MainRunLoop::wakeDriver()
{
    // The copy lets wakeUp() run unlocked and keeps the driver alive if setDriver() replaces it
    // meanwhile.
    std::shared_ptr<Driver> driver;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        driver = driver_;
    }
    if (driver) {
        driver->wakeUp();
    }
}

void MainRunLoop::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A flag, not a count: two stops before one is consumed end only one run.
        stopRequested_ = true;
    }
    wake_.notify_all();
}

bool MainRunLoop::takeStopRequest()
{
    std::lock_guard<std::mutex> lock(mutex_);
    bool requested = stopRequested_;
    stopRequested_ = false;
    return requested;
}

bool MainRunLoop::runDueTimers(RunMode mode)
{
    bool ran = false;
    for (;;) {
        Task task;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto first = firstTimerFor(timers_, mode);
            // The clock is read again for each timer, so one that falls due while another runs is
            // taken in the same turn.
            if (first == timers_.end() || first->first.first > Clock::now()) {
                return ran;
            }
            task = std::move(first->second.task);
            timerDeadlines_.erase(first->first.second);
            timers_.erase(first);
        }
        runTask(task);
        ran = true;
    }
}

bool MainRunLoop::runQueuedTasks(std::size_t limit)
{
    bool ran = false;
    for (std::size_t i = 0; i < limit; ++i) {
        Task task;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A stop request ends the batch only after one task has run; the remaining tasks stay
            // queued for a later turn.
            if (tasks_.empty() || (ran && stopRequested_)) {
                return ran;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        runTask(task);
        ran = true;
    }
    return ran;
}

bool MainRunLoop::runOnce(RunMode mode)
{
    requireMainThread("runOnce");
    std::size_t queued;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken before anything runs: with 3 tasks queued, this turn runs at most 3, so a task
        // that keeps reposting itself cannot hold the turn open.
        queued = tasks_.size();
    }
    bool ranTimers = runDueTimers(mode);
    bool ranTasks = runQueuedTasks(queued);
    return ranTimers || ranTasks;
}

void MainRunLoop::run()
{
    runUntil(Clock::time_point::max());
}

bool MainRunLoop::runUntil(Clock::time_point deadline)
{
    requireMainThread("runUntil");
    if (depth_ >= maxNestingDepth) {
        Log::warning("Main run loop nested too deeply; not entering it again");
        return false;
    }
    ++depth_;
    // Lowers the depth on every way out of the loop below.
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{depth_};

    for (;;) {
        if (takeStopRequest()) {
            return true;
        }
        runOnce();
        std::unique_lock<std::mutex> lock(mutex_);
        // Checked again under the lock that is held until the wait begins. A later stop(), post()
        // or addTimer() needs mutex_ first, so its notification cannot slip in unnoticed between
        // check and wait.
        if (stopRequested_) {
            stopRequested_ = false;
            return true;
        }
        auto now = Clock::now();
        // Tested after runOnce(), so a deadline already past still gets one turn unless a stop was
        // pending.
        if (now >= deadline) {
            return false;
        }
        if (!tasks_.empty() || (!timers_.empty() && timers_.begin()->first.first <= now)) {
            continue;
        }
        auto wakeAt = deadline;
        if (!timers_.empty() && timers_.begin()->first.first < wakeAt) {
            wakeAt = timers_.begin()->first.first;
        }
        // Without a finite deadline or timer, only a notification ends the wait; a spurious
        // wake-up just costs another turn.
        if (wakeAt == Clock::time_point::max()) {
            wake_.wait(lock);
        } else {
            wake_.wait_until(lock, wakeAt);
        }
    }
}

} // namespace Halvik
