#pragma once
// TransferRegistry: the transfer threads of the HTTP transport and the
// connections they keep open between exchanges.
//
// A fixed set of TransferThreads threads, made as needed and kept until
// shutdown, each runs one exchange at a time on a libcurl multi handle of
// its own; that handle's connection cache is what lets the next exchange to
// the same scheme, host and port reuse a connection whose handshake (and
// with it the trust decision) was already taken. Caches are per thread, not
// shared: libcurl's shared connection cache is not safe across threads. An
// exchange goes to an idle thread that served its origin since the last
// reset, else to a thread that holds no connection, else to a new thread,
// else to any idle one; with every thread busy it waits, in order of start.
// So a server with at most N exchanges in flight is served over at most N
// connections.
//
// A thread whose exchange waits for the user's answer to a trust prompt
// does not count against the set (promptOpened / promptClosed): another
// thread takes the waiting exchanges, so a prompt never stalls the others.
// Such extra threads end once the set is whole again.
//
// resetConnections() empties every cache: each thread closes its
// connections when it is next idle, and an exchange started after the call
// returns never runs on a connection opened before it. shutdown() refuses
// every later start, tells each running or waiting exchange to abort (each
// notices within one poll of its transfer loop and posts its failure
// close), declines the trust prompts that are open, and joins every thread
// (each closes its connections as it ends).
//
// Any thread but a transfer thread may call start, shutdown and joinEnded;
// the others may be called from any thread.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class RequestIOS2Delegate;

class TransferRegistry {
public:
    // Twice the request queue's four of one server: the login, a second
    // server's requests and the tests' parallel starts fit beside them.
    static constexpr std::size_t TransferThreads = 8;

    // What a thread does with one exchange: perform runs it to its end on
    // the thread's multi handle (given as void*, so this header stays free
    // of curl.h), leaving the connection in that handle's cache; finish then
    // posts its close, after the thread counts as idle again, so the next
    // exchange of the same server can already be given this thread.
    struct Exchange {
        boost::weak_ptr<RequestIOS2Delegate> delegate;
        std::string origin; // scheme://host:port
        std::function<void(void* multi)> perform;
        std::function<void()> finish;
    };

    static TransferRegistry& sharedInstance();

    TransferRegistry() = default;
    ~TransferRegistry();
    TransferRegistry(const TransferRegistry&) = delete;
    TransferRegistry& operator=(const TransferRegistry&) = delete;

    // Queues the exchange for a transfer thread; false, and nothing runs,
    // once shutdown() has begun.
    bool start(Exchange exchange);

    void shutdown();
    bool isShutDown() const;

    // Closes every open connection (lazily, on each thread's next idle
    // moment); the next exchange of every server connects and decides anew.
    void resetConnections();

    // Called on a transfer thread while its exchange waits for the user.
    void promptOpened();
    void promptClosed();

    // Exchanges started and not yet finished (running or waiting).
    std::size_t runningTransfers() const;
    // Transfer threads alive (for the tests).
    std::size_t transferThreads() const;
    // Joins the threads that have ended (extra threads made while prompts
    // were open), so that none outlives its owner's wait for it.
    void joinEnded();

private:
    struct Worker {
        std::thread thread;
        std::condition_variable wake;
        std::unique_ptr<Exchange> assigned;
        // The exchange it runs now, for shutdown() to abort.
        boost::weak_ptr<RequestIOS2Delegate> running;
        bool busy = false;
        bool ended = false;
        // Origins it has served since its connections were last closed.
        std::set<std::string> origins;
        std::uint64_t generation = 0;
        std::uint64_t lastUse = 0;
    };

    void work(Worker* worker);
    // Hands the exchange to a thread, or false when every one is busy and
    // the set is whole. Called under mutex_.
    bool dispatch(std::unique_ptr<Exchange>& exchange);
    Worker* spawn();
    std::size_t activeThreads() const;
    std::vector<std::thread> takeEnded();

    mutable std::mutex mutex_;
    bool shutDown_ = false;
    std::uint64_t generation_ = 0;
    std::uint64_t useCounter_ = 0;
    std::size_t unfinished_ = 0;
    std::size_t heldByPrompts_ = 0;
    std::list<Worker> workers_;
    std::deque<std::unique_ptr<Exchange>> waiting_;
    std::vector<std::thread> ended_;
};
