#pragma once
// Process-wide switches of promises. Any thread.

#include <atomic>

namespace Halvik {

class PromiseGlobalOptions {
public:
    PromiseGlobalOptions() = delete;
    // When false, no promise writes the warning for an unobserved rejection.
    static bool logUnhandledFailures() { return logUnhandledFailures_.load(std::memory_order_relaxed); }
    static void setLogUnhandledFailures(bool value) { logUnhandledFailures_.store(value, std::memory_order_relaxed); }

private:
    static inline std::atomic<bool> logUnhandledFailures_{true};
};

} // namespace Halvik
