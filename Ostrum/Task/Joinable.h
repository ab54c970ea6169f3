#pragma once
// Joinable: the completion handle of a task started on its own thread
// (WorkQueue::performOnNewThreadJoinable). It goes from not finished to
// finished once and stays finished. Any thread may call; several threads may
// join at once and notifyFinished() wakes them all.

#include <atomic>
#include <condition_variable>
#include <mutex>

class Joinable {
public:
    Joinable() = default;
    Joinable(const Joinable&) = delete;
    Joinable& operator=(const Joinable&) = delete;

    // Returns once notifyFinished() has been called (at once if it was).
    void join();
    void notifyFinished();
    bool isFinished() const { return finished_.load(); }

private:
    std::atomic<bool> finished_{false};
    std::condition_variable condition_;
    std::mutex mutex_;
};
