/*
 * Hands each started exchange to a worker thread, or queues it in waiting_ until a worker is free,
 * and closes the workers' connections on request. One mutex_ guards all the bookkeeping. Work
 * travels through a worker's assigned slot: start() and promptOpened() fill it, and the loop in
 * work() empties it or helps itself from the queue. Slow or foreign steps (perform, finish, abort,
 * closing connections, joining) run with the mutex released, so the loop looks at the shared state
 * again after each of them.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2TrustPrompt.h"
#include "Ostrum/Debug/Channel.h"

#include <curl/curl.h>

#include <utility>

namespace {

const char* const kTransferRegistryChannel = "RequestIOS2";

} // namespace

TransferRegistry& TransferRegistry::sharedInstance()
{
    // Never destroyed: a thread still ending at exit must find it.
    static TransferRegistry* instance = new TransferRegistry();
    return *instance;
}

TransferRegistry::~TransferRegistry()
{
    shutdown();
}

bool TransferRegistry::start(Exchange exchange)
{
    // Joined only after the lock is released: an ended thread may still be closing its
    // connections, and waiting for that under mutex_ would stall every other worker.
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shutDown_)
            return false;
        ++unfinished_;
        auto queued = std::make_unique<Exchange>(std::move(exchange));
        // A non-empty queue goes first, so a new exchange cannot overtake older ones. dispatch()
        // moves the pointer out only when it returns true, so on false it is still there to be
        // queued.
        if (!waiting_.empty() || !dispatch(queued))
            waiting_.push_back(std::move(queued));
        ended = takeEnded();
    }
    for (auto& thread : ended)
        thread.join();
    return true;
}

bool TransferRegistry::dispatch(std::unique_ptr<Exchange>& exchange)
{
    Worker* sameOrigin = nullptr;
    Worker* unconnected = nullptr;
    Worker* leastRecent = nullptr;
    for (Worker& worker : workers_) {
        if (worker.busy || worker.ended)
            continue;
        // Among several idle threads that served this origin the latest used wins.
        if (worker.origins.count(exchange->origin) && (!sameOrigin || worker.lastUse > sameOrigin->lastUse))
            sameOrigin = &worker;
        if (worker.origins.empty() && !unconnected)
            unconnected = &worker;
        // Fallback once the set is whole: with idle threads last used at 3, 7 and 5, the one at 3
        // is taken.
        if (!leastRecent || worker.lastUse < leastRecent->lastUse)
            leastRecent = &worker;
    }
    Worker* chosen = sameOrigin ? sameOrigin : unconnected;
    if (!chosen && activeThreads() < TransferThreads)
        chosen = spawn();
    if (!chosen)
        chosen = leastRecent;
    if (!chosen)
        return false;
    // Marked busy under the lock, before the thread wakes; otherwise a second start() could pick
    // the same worker and overwrite its assigned exchange.
    chosen->busy = true;
    chosen->assigned = std::move(exchange);
    chosen->wake.notify_one();
    return true;
}

TransferRegistry::Worker* TransferRegistry::spawn()
{
    // workers_ is a std::list, so this address stays valid for the thread while other workers are
    // added or removed.
    Worker& worker = workers_.emplace_back();
    // The thread waits for mutex_, held by the caller, before it looks.
    worker.thread = std::thread([this, &worker] { work(&worker); });
    return &worker;
}

std::size_t TransferRegistry::activeThreads() const
{
    std::size_t alive = 0;
    for (const Worker& worker : workers_)
        alive += worker.ended ? 0 : 1;
    // Nine threads with one held by a prompt count as eight. The comparison keeps the unsigned
    // subtraction from wrapping.
    return alive > heldByPrompts_ ? alive - heldByPrompts_ : 0;
}

void TransferRegistry::work(Worker* worker)
{
    CURLM* multi = nullptr;
    std::uint64_t multiGeneration = 0;
    const auto closeConnections = [&multi] {
        if (multi)
            curl_multi_cleanup(multi); // closes the cached connections
        multi = nullptr;
    };

    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!worker->assigned && !waiting_.empty()) {
            worker->assigned = std::move(waiting_.front());
            waiting_.pop_front();
            worker->busy = true;
        }
        if (worker->assigned) {
            std::unique_ptr<Exchange> exchange = std::move(worker->assigned);
            worker->running = exchange->delegate;
            // Read with the exchange, under one lock: a reset that returned
            // before the start is seen here.
            const bool stale = multi && multiGeneration != generation_;
            // Recorded before the exchange runs: if a reset raises generation_ from 4 to 5
            // meanwhile, the 4 kept here shows the handle as stale on the next pass.
            multiGeneration = generation_;
            worker->origins.insert(exchange->origin);
            lock.unlock();
            if (stale)
                closeConnections();
            if (!multi)
                multi = curl_multi_init();
            // An exception leaving a thread's function would terminate the process; caught here,
            // it also lets the bookkeeping below run.
            try {
                exchange->perform(multi);
            } catch (...) {
                ZYR_LOG_EXCEPTION(kTransferRegistryChannel, "Unexpected error on a transfer thread");
            }
            lock.lock();
            // From here dispatch() may fill assigned again while finish() still runs. The
            // notification then finds no waiter, but nothing is lost, because the loop checks
            // assigned before it waits.
            worker->busy = false;
            worker->running.reset();
            worker->lastUse = ++useCounter_;
            lock.unlock();
            try {
                exchange->finish();
            } catch (...) {
                ZYR_LOG_EXCEPTION(kTransferRegistryChannel, "Unexpected error closing an exchange");
            }
            // Destroyed before the lock is taken again, so whatever the exchange's functions
            // captured is released without mutex_ held.
            exchange.reset();
            lock.lock();
            --unfinished_;
            continue;
        }
        // Shutdown ends a worker only once the queue is empty, so exchanges accepted earlier still
        // get their perform and finish.
        if (shutDown_ && waiting_.empty())
            break;
        if (!shutDown_ && activeThreads() > TransferThreads) {
            // An extra thread made while prompts were open: the set is whole.
            worker->ended = true;
            // The handle must leave the worker first, since destroying a joinable std::thread
            // terminates the process. remove_if then frees *worker, so the lines after it use only
            // locals.
            ended_.push_back(std::move(worker->thread));
            workers_.remove_if([worker](const Worker& entry) { return &entry == worker; });
            lock.unlock();
            closeConnections();
            return;
        }
        if (multi && multiGeneration != generation_) {
            lock.unlock();
            closeConnections();
            lock.lock();
            // Work may have been assigned while the lock was released, so everything is checked
            // again before sleeping.
            continue;
        }
        // Needs no predicate: the loop itself rechecks every condition, which also covers spurious
        // wake-ups.
        worker->wake.wait(lock);
    }
    worker->ended = true;
    lock.unlock();
    closeConnections();
}

std::vector<std::thread> TransferRegistry::takeEnded()
{
    std::vector<std::thread> ended;
    ended.swap(ended_);
    return ended;
}

void TransferRegistry::resetConnections()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    for (Worker& worker : workers_) {
        // An idle worker without origins counts as unconnected for dispatch(), even if it has not
        // closed its handle yet; work() does that before the next perform.
        worker.origins.clear();
        worker.wake.notify_one();
    }
}

void TransferRegistry::promptOpened()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++heldByPrompts_;
    // With eight busy threads and two exchanges waiting, one prompt lowers the active count to
    // seven: one thread is spawned, the count is eight again, and the second exchange keeps
    // waiting. The new thread needs no notification, as it finds assigned filled once it gets the
    // mutex.
    while (!shutDown_ && !waiting_.empty() && activeThreads() < TransferThreads) {
        Worker* worker = spawn();
        worker->busy = true;
        worker->assigned = std::move(waiting_.front());
        waiting_.pop_front();
    }
}

void TransferRegistry::promptClosed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (heldByPrompts_ > 0)
        --heldByPrompts_;
}

void TransferRegistry::shutdown()
{
    // Strong references gathered under the lock keep the delegates alive for abort(), which runs
    // after the lock is released.
    std::vector<boost::shared_ptr<RequestIOS2Delegate>> delegates;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shutDown_ = true;
        const auto collect = [&delegates](const boost::weak_ptr<RequestIOS2Delegate>& weak) {
            if (auto delegate = weak.lock())
                delegates.push_back(delegate);
        };
        for (Worker& worker : workers_) {
            collect(worker.running);
            if (worker.assigned)
                collect(worker.assigned->delegate);
            worker.wake.notify_one();
        }
        for (const auto& exchange : waiting_)
            collect(exchange->delegate);
    }
    for (const auto& delegate : delegates)
        delegate->abort();
    delegates.clear();
    // A transfer thread waiting for a user's answer ends only when declined.
    RequestIOS2TrustPrompt::declineOpenPrompts();

    // The joins happen without mutex_, which each worker needs to leave its loop. No handle is
    // added later, because spawning and the early end of extra threads both require shutDown_ to
    // be false. A repeated call finds no joinable handles.
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads = takeEnded();
        for (Worker& worker : workers_)
            if (worker.thread.joinable())
                threads.push_back(std::move(worker.thread));
    }
    for (auto& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // a transfer thread cannot wait for itself
        else
            thread.join();
    }
}

bool TransferRegistry::isShutDown() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return shutDown_;
}

void TransferRegistry::joinEnded()
{
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended = takeEnded();
    }
    for (auto& thread : ended)
        thread.join();
}

std::size_t TransferRegistry::runningTransfers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return unfinished_;
}

// Counts threads held by prompts too, unlike activeThreads().
std::size_t TransferRegistry::transferThreads() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t alive = 0;
    for (const Worker& worker : workers_)
        alive += worker.ended ? 0 : 1;
    return alive;
}
