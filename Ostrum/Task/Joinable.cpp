/*
 * Lets threads sleep on a condition variable until a one-way flag is set.
 */
#include "Ostrum/Task/Joinable.h"

void Joinable::join()
{
    if (finished_.load()) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [this] { return finished_.load(); });
}

void Joinable::notifyFinished()
{
    {
        // Without the lock, a joiner between its check and its sleep could miss the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    condition_.notify_all();
}
