#pragma once
// Lock: one holder at a time, taken and released in unbalanced steps that the
// caller pairs; withLock() pairs them around a body. Implementations say
// whether the lock is re-entrant (RecursiveLockIOS is). Any thread may call.

#include <type_traits>
#include <utility>

namespace Halvik {

class Lock {
public:
    virtual ~Lock() = default;
    virtual void unbalancedLock() = 0;
    virtual void unbalancedUnlock() = 0;

    // Runs the body holding the lock and returns its result.
    template <class F>
    std::invoke_result_t<F> withLock(F&& body)
    {
        unbalancedLock();
        Release release{*this};
        return std::forward<F>(body)();
    }

private:
    struct Release {
        Lock& lock;
        ~Release() { lock.unbalancedUnlock(); }
    };
};

} // namespace Halvik
