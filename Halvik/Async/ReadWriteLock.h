#pragma once
// ReadWriteLock: many readers or one writer. unbalancedUnlock() ends either
// kind of hold. Not re-entrant: a holder must not ask for it again (and a
// reader must never ask for the write lock). Any thread may call.

#include <type_traits>
#include <utility>

namespace Halvik {

class ReadWriteLock {
public:
    virtual ~ReadWriteLock() = default;
    virtual void unbalancedReadLock() = 0;
    virtual void unbalancedWriteLock() = 0;
    virtual void unbalancedUnlock() = 0;

    template <class F>
    std::invoke_result_t<F> withReadLock(F&& body)
    {
        unbalancedReadLock();
        Release release{*this};
        return std::forward<F>(body)();
    }

    template <class F>
    std::invoke_result_t<F> withWriteLock(F&& body)
    {
        unbalancedWriteLock();
        Release release{*this};
        return std::forward<F>(body)();
    }

private:
    struct Release {
        ReadWriteLock& lock;
        ~Release() { lock.unbalancedUnlock(); }
    };
};

} // namespace Halvik
