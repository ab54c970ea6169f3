#pragma once
// ThreadSafePtr: a shared-pointer slot that one thread at a time claims
// through a Lock (a recursive mutex held for the Lock's lifetime). tryLock
// claims without waiting and tests the slot at the same time, so "claim an
// empty slot, start one operation, store its handle" keeps at most one
// operation in flight; its completion makes a Lock (waiting) and resets it.
// Copies of a Lock hold the mutex once more each; the mutex is free again
// when the last of them is destroyed.

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include <mutex>
#include <utility>

namespace Zyr {

enum class RequiredPointerState : int {
    Any = 0,
    MustBeEmpty = 1,
    MustBeSet = 2,
};

template <class T>
class ThreadSafePtr {
public:
    class Lock {
    public:
        // Waits for the mutex.
        explicit Lock(ThreadSafePtr& owner) : owner_(&owner)
        {
            owner_->mutex_.lock();
            ptr_ = owner_->slot_;
        }
        Lock(const Lock& other) : owner_(other.owner_)
        {
            owner_->mutex_.lock();
            ptr_ = other.ptr_;
        }
        Lock(Lock&& other) : owner_(other.owner_)
        {
            owner_->mutex_.lock();
            ptr_ = other.ptr_;
        }
        Lock& operator=(const Lock&) = delete;
        ~Lock()
        {
            ptr_.reset();
            owner_->mutex_.unlock();
        }

        Lock& operator=(boost::shared_ptr<T> ptr)
        {
            owner_->slot_ = ptr;
            ptr_ = std::move(ptr);
            return *this;
        }

        void reset()
        {
            owner_->slot_.reset();
            ptr_.reset();
        }

        const boost::shared_ptr<T>& get() const { return ptr_; }
        T& operator*() const { return *ptr_; }
        T* operator->() const { return ptr_.get(); }
        explicit operator bool() const { return bool(ptr_); }

        // Takes over a mutex that tryLock already holds; only tryLock can
        // make the tag.
        class Adopt {
            friend class ThreadSafePtr;
            Adopt() = default;
        };
        Lock(ThreadSafePtr& owner, Adopt) : owner_(&owner), ptr_(owner.slot_) {}

    private:
        ThreadSafePtr* owner_;
        boost::shared_ptr<T> ptr_;
    };

    ThreadSafePtr() = default;
    ThreadSafePtr(const ThreadSafePtr&) = delete;
    ThreadSafePtr& operator=(const ThreadSafePtr&) = delete;

    // Absent at once when another thread holds the slot, or when the slot
    // does not meet the required state.
    boost::optional<Lock> tryLock(RequiredPointerState required)
    {
        if (!mutex_.try_lock()) {
            return boost::none;
        }
        bool passes = false;
        switch (required) {
        case RequiredPointerState::Any: passes = true; break;
        case RequiredPointerState::MustBeEmpty: passes = !slot_; break;
        case RequiredPointerState::MustBeSet: passes = bool(slot_); break;
        }
        if (!passes) {
            mutex_.unlock();
            return boost::none;
        }
        // Made in place: an empty optional filled by emplace would carry a
        // path that destroys a Lock never made.
        return boost::optional<Lock>(boost::in_place_init, *this, typename Lock::Adopt());
    }

private:
    std::recursive_mutex mutex_;
    boost::shared_ptr<T> slot_;
};

} // namespace Zyr
