#pragma once
// HeldReplies: a switch a loopback model uses to hold its replies back, as a
// slow server would. A handler calls waitWhileHeld with the model's lock
// taken; it waits (holding the server's I/O thread) until released, or at
// most two minutes, so a test that forgot to release does not hold the
// server until it stops. The model's lock guards the switch.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace VelmorTest {

class HeldReplies {
public:
    // Both with the model's lock taken.
    void hold() { held_ = true; }
    bool waiting() const { return waiting_ > 0; }

    void waitWhileHeld(std::unique_lock<std::mutex>& lock)
    {
        if (!held_) {
            return;
        }
        ++waiting_;
        released_.wait_for(lock, std::chrono::seconds(120), [this] { return !held_; });
        --waiting_;
    }

    // Takes the model's lock itself.
    void release(std::mutex& mutex)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            held_ = false;
        }
        released_.notify_all();
    }

private:
    std::condition_variable released_;
    bool held_ = false;
    int waiting_ = 0;
};

} // namespace VelmorTest
