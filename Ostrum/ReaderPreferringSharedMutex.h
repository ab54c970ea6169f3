#pragma once
// A readers-writer mutex whose readers never wait for a writer that is only
// waiting: a shared lock is granted whenever no writer holds the mutex. So a
// thread that holds it shared may take it shared again (a component called
// under the lock calling back into its owner) even while a writer waits,
// where a writer-preferring lock (boost::shared_mutex) would deadlock.
// The price: a steady stream of readers can keep a writer waiting, so it
// suits data written rarely. The exclusive lock is not re-entrant, and a
// shared holder must not ask for it. Meets the standard SharedMutex
// requirements (std::shared_lock, std::unique_lock); any thread may call.

#include <condition_variable>
#include <mutex>

namespace Zyr {

class ReaderPreferringSharedMutex {
public:
    ReaderPreferringSharedMutex() = default;
    ReaderPreferringSharedMutex(const ReaderPreferringSharedMutex&) = delete;
    ReaderPreferringSharedMutex& operator=(const ReaderPreferringSharedMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

    void lock_shared();
    bool try_lock_shared();
    void unlock_shared();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    long readers_ = 0;
    bool writer_ = false;
};

} // namespace Zyr
