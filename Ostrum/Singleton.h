#pragma once
// The process-wide object behind a sharedInstance(): made on the first call
// and kept until the process ends (never destroyed, so threads still running
// at exit can use it). Threads may make the first call together: one makes
// the object under a lock while the others wait for it; later calls only
// read the pointer. A call made while the object is still being constructed
// (its constructor reaching its own sharedInstance, on the same thread) is
// reported as the failed check "!Singleton_constructing" and goes on.

#include "Ostrum/Debug/Assert.h"

#include <atomic>
#include <mutex>

namespace Zyr {

template <class Interface, class Impl>
Interface& singletonInstance()
{
    static std::atomic<Interface*> instance{nullptr};
    if (Interface* made = instance.load(std::memory_order_acquire)) {
        return *made;
    }
    // Recursive, so that a use during construction is reported rather than
    // waiting for itself.
    static std::recursive_mutex making;
    std::lock_guard<std::recursive_mutex> lock(making);
    static bool Singleton_constructing = false;
    if (instance.load(std::memory_order_relaxed) == nullptr) {
        ZYR_ASSERT(!Singleton_constructing);
        Singleton_constructing = true;
        Interface* made = new Impl();
        Singleton_constructing = false;
        if (Interface* earlier = instance.load(std::memory_order_relaxed)) {
            // The call during construction made one too, and whoever asked
            // holds it: it is kept, as every instance is. Only written: the
            // static keeps it reachable for the leak checker.
            [[maybe_unused]] static Interface* volatile madeDuringConstruction = nullptr;
            madeDuringConstruction = earlier;
        }
        instance.store(made, std::memory_order_release);
    }
    return *instance.load(std::memory_order_relaxed);
}

} // namespace Zyr
