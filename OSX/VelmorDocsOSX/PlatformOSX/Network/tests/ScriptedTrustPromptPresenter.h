#pragma once
// A trust-prompt presenter for tests: records every prompt it is asked to
// show (texts, keys, thread) and answers it with the next scripted answer,
// or, with none scripted, keeps it open until the test answers it. Any
// thread may call.

#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustPromptPresenter.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VelmorTest {

class ScriptedTrustPromptPresenter : public TrustPromptPresenter {
public:
    struct Shown {
        std::string title;
        std::string message;
        std::string cancelKey;
        std::vector<std::string> otherKeys;
        std::thread::id thread;
    };

    // The answer for the next prompt that has none.
    void script(int buttonIndex)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        scripted_.push_back(buttonIndex);
    }

    void present(const std::string& title, const std::string& message, const std::string& cancelKey,
                 const std::vector<std::string>& otherKeys, Answer answer) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        shown_.push_back({title, message, cancelKey, otherKeys, std::this_thread::get_id()});
        if (scripted_.empty()) {
            open_.push_back(std::move(answer));
            return;
        }
        const int buttonIndex = scripted_.front();
        scripted_.pop_front();
        lock.unlock();
        answer(buttonIndex);
    }

    // Answers the oldest open prompt; false when none is open.
    bool answerOpen(int buttonIndex)
    {
        Answer answer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (open_.empty())
                return false;
            answer = std::move(open_.front());
            open_.pop_front();
        }
        answer(buttonIndex);
        return true;
    }

    std::vector<Shown> shown() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_;
    }
    std::size_t openPrompts() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return open_.size();
    }

private:
    mutable std::mutex mutex_;
    std::deque<int> scripted_;
    std::deque<Answer> open_;
    std::vector<Shown> shown_;
};

} // namespace VelmorTest
