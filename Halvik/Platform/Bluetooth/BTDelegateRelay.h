#pragma once
// BTDelegateRelay: what a role hands its radio as the radio's delegate. It
// forwards each report to the role while the role lives; the role detaches
// it when it goes, which waits for reports in flight, so a radio that calls
// late reaches nothing instead of a destroyed role. A report must not
// destroy the role it is delivered to. Any thread may call.

#include <shared_mutex>

namespace Halvik {

template <class Target>
class BTDelegateRelay {
public:
    explicit BTDelegateRelay(Target* target) : target_(target) {}

    void detach()
    {
        std::unique_lock guard(mutex_);
        target_ = nullptr;
    }

protected:
    // Runs the body with the role, or gives the fallback once it is gone.
    template <class R, class F>
    R forward(R fallback, F&& body)
    {
        std::shared_lock guard(mutex_);
        if (!target_) {
            return fallback;
        }
        return body(*target_);
    }
    template <class F>
    void forward(F&& body)
    {
        std::shared_lock guard(mutex_);
        if (target_) {
            body(*target_);
        }
    }

private:
    std::shared_mutex mutex_;
    Target* target_;
};

} // namespace Halvik
