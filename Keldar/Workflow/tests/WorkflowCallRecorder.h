#pragma once
// The record of a recording workflow double: each call as text with the
// thread it came on, in order, under a lock.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VelmorTest {

class WorkflowCallRecorder {
public:
    struct Call {
        std::string text;
        std::thread::id thread;
    };

    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const Call& call : calls()) {
            result.push_back(call.text);
        }
        return result;
    }
    // The texts that start with the prefix.
    std::vector<std::string> textsStarting(const std::string& prefix) const
    {
        std::vector<std::string> result;
        for (const std::string& text : texts()) {
            if (text.rfind(prefix, 0) == 0) {
                result.push_back(text);
            }
        }
        return result;
    }
    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_.size();
    }

protected:
    void record(std::string text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({std::move(text), std::this_thread::get_id()});
    }
    // Guards the subclass's own records too.
    mutable std::mutex mutex_;

private:
    std::vector<Call> calls_;
};

} // namespace VelmorTest
