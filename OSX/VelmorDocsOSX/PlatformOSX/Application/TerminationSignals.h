#pragma once
// TerminationSignals: turns SIGINT and SIGTERM into calls of a handler, made
// on a thread of its own that waits for them with sigwait. The program
// blocks both signals in its first thread before any other thread starts
// (blockInThisThread), so every later thread inherits the block and the
// signals reach only the waiting thread; that thread is made with them
// blocked in any case. A signal that arrives while nobody waits stays
// pending until the thread waits.
//
// The handler runs on the waiting thread, once per signal, and should only
// post work. The destructor wakes and joins the thread (with a signal
// directed at that thread alone); no handler call starts after it.

#include <atomic>
#include <functional>
#include <thread>

class TerminationSignals {
public:
    // Blocks SIGINT and SIGTERM in the calling thread (and so in the threads
    // it starts from now on).
    static void blockInThisThread();

    explicit TerminationSignals(std::function<void(int)> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void wait();

    const std::function<void(int)> onSignal_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
