#pragma once
// The per-object monitor: a recursive lock that an object owns, so that any
// code holding a reference to the object can run a block under the same lock
// the object uses for its own state. The queues, dispatchers, delay tokens
// and atomic cells guard their state with it, and synchronized() on such an
// object takes that very lock.
//
// Recursive: the holding thread may enter again (and leaves as often). Any
// thread may call synchronized(); blocks of different threads on the same
// object exclude each other. Do not wait for another thread that needs the
// same monitor while holding it.

#include <mutex>
#include <type_traits>
#include <utility>

namespace Halvik {

class Monitor {
public:
    Monitor() = default;
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

// Base of every class whose state is guarded by its own monitor. A copy is a
// new object and gets a monitor of its own.
class HasMonitor {
public:
    HasMonitor() = default;
    HasMonitor(const HasMonitor&) {}
    HasMonitor& operator=(const HasMonitor&) { return *this; }

    Monitor& monitor() const { return monitor_; }

protected:
    ~HasMonitor() = default;

private:
    mutable Monitor monitor_;
};

// Runs the block under the monitor and returns what the block returned.
template <class F>
std::invoke_result_t<F> synchronized(Monitor& monitor, F&& block)
{
    std::lock_guard<Monitor> hold(monitor);
    return std::forward<F>(block)();
}

template <class F>
std::invoke_result_t<F> synchronized(const HasMonitor& object, F&& block)
{
    return synchronized(object.monitor(), std::forward<F>(block));
}

// The same for a block that may throw: the monitor is released before the
// error reaches the caller.
template <class F>
std::invoke_result_t<F> synchronizedThrows(const HasMonitor& object, F&& block)
{
    return synchronized(object.monitor(), std::forward<F>(block));
}

} // namespace Halvik
