#pragma once
// ThreadSafe: a value guarded by a recursive mutex, reached either through a
// callable (withLock) or through a scoped Lock. Functions that need the
// mutex already held take a ThreadSafe<T>::Lock& to show it. Any thread may
// use it; the holding thread may lock again.

#include <mutex>

namespace Zyr {

template <class T>
class ThreadSafe {
public:
    class Lock {
    public:
        explicit Lock(ThreadSafe& owner) : owner_(owner) { owner_.mutex_.lock(); }
        ~Lock() { owner_.mutex_.unlock(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

        T& operator*() const { return owner_.value_; }
        T* operator->() const { return &owner_.value_; }

    private:
        ThreadSafe& owner_;
    };

    ThreadSafe() = default;
    ThreadSafe(const ThreadSafe&) = delete;
    ThreadSafe& operator=(const ThreadSafe&) = delete;

    // The mutex is released also when the callable throws.
    template <class F>
    void withLock(F&& fn)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        fn(value_);
    }

private:
    std::recursive_mutex mutex_;
    T value_{};
};

} // namespace Zyr
