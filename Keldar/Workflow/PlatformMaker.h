#pragma once
// PlatformMaker: the slot through which the platform layer registers the
// maker of a platform object that the core constructs by a static factory
// (the login and browse workflows). The platform fills it at start-up,
// before the core asks; tests put recording doubles in. Any thread.

#include <boost/shared_ptr.hpp>

#include <functional>
#include <mutex>

template <class T>
class PlatformMaker {
public:
    using Maker = std::function<boost::shared_ptr<T>()>;

    void set(Maker maker)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        maker_ = std::move(maker);
    }
    // A copy, so the maker runs without the lock held.
    Maker get() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return maker_;
    }

private:
    mutable std::mutex mutex_;
    Maker maker_;
};
