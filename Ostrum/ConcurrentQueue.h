#pragma once
// ConcurrentQueue: an unbounded first-in-first-out queue for any number of
// producers and takers. push never blocks beyond the queue's own mutex and
// wakes one waiting taker; wait_and_pop blocks without a time limit.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace Zyr {

template <class T>
class ConcurrentQueue {
public:
    void push(T value)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(value));
        }
        ready_.notify_one();
    }

    // False, with the target untouched, when the queue is empty.
    bool try_and_pop(T& target)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) {
            return false;
        }
        target = std::move(queue_.front());
        queue_.pop_front();
        return true;
    }

    T wait_and_pop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        T value = std::move(queue_.front());
        queue_.pop_front();
        return value;
    }

    bool empty() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return queue_.empty();
    }

private:
    std::deque<T> queue_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
};

} // namespace Zyr
