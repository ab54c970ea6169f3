#pragma once
// AtomicPtr: a shared-pointer slot guarded by a recursive mutex, for members
// that other threads replace. Readers always work on the copy that get()
// returns, so the object stays alive while they use it even if the slot is
// replaced meanwhile. Every operation may be called from any thread.

#include <boost/shared_ptr.hpp>

#include <mutex>
#include <ostream>
#include <utility>

namespace Zyr {

template <class T>
class AtomicPtr {
public:
    AtomicPtr() = default;

    AtomicPtr(const AtomicPtr& other)
    {
        std::lock_guard<std::recursive_mutex> lock(other.mutex_);
        ptr_ = other.ptr_;
    }

    // The reference of the last holder is dropped under the mutex, so an
    // object is never destroyed while another thread copies it out.
    ~AtomicPtr() noexcept { reset(); }

    boost::shared_ptr<T> get() const
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return ptr_;
    }

    AtomicPtr& operator=(boost::shared_ptr<T> ptr)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        ptr_ = std::move(ptr);
        return *this;
    }

    // Puts `desired` in the slot only while it still holds `expected` (the
    // same object, or both empty); true when it did. One lock covers the test
    // and the store, so of two threads claiming an empty slot one wins.
    bool compareAndSet(const boost::shared_ptr<T>& expected, boost::shared_ptr<T> desired)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (ptr_ != expected) {
            return false;
        }
        boost::shared_ptr<T> old = std::move(ptr_);
        ptr_ = std::move(desired);
        old.reset();
        return true;
    }

    void reset()
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        boost::shared_ptr<T> old = std::move(ptr_);
        ptr_.reset();
        old.reset();
    }

private:
    mutable std::recursive_mutex mutex_;
    boost::shared_ptr<T> ptr_;
};

template <class T>
std::ostream& operator<<(std::ostream& out, const AtomicPtr<T>& ptr)
{
    return out << ptr.get();
}

} // namespace Zyr
