#pragma once
// MakerSlot: a maker (any callable type) that one side fills and another
// reads, under a lock, so any thread may call. The platform layer fills the
// slots of the objects that the core makes through static factories; tests
// fill them with doubles.

#include <mutex>
#include <utility>

template <class Maker>
class MakerSlot {
public:
    void set(Maker maker)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        maker_ = std::move(maker);
    }
    // A copy, so the maker runs without the lock held; empty when unset.
    Maker get() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return maker_;
    }

private:
    mutable std::mutex mutex_;
    Maker maker_;
};
