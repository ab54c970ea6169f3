#pragma once
// A WorkQueue double: the abstract operations only record the tasks given to
// them (by operation name), so a test decides when, and whether, they run.
// The UI-thread answer is set by the test. Any thread may post.

#include "Ostrum/Task/WorkQueue.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class RecordingWorkQueue : public WorkQueue {
public:
    void performOnWorkerThread(const Runnable& task) override { record("performOnWorkerThread", task); }
    void performOnUIThread(const Runnable& task) override { record("performOnUIThread", task); }
    void performOnMainWorkerThread(const Runnable& task) override { record("performOnMainWorkerThread", task); }
    void performSequential(const Runnable& task) override { record("performSequential", task); }
    void suspendMainThreadWork() override {}
    void resumeMainThreadWork() override {}
    bool currentThreadIsUI() override { return isUI; }

    // The tasks posted through one operation, oldest first; they stay recorded.
    std::vector<Runnable> posted(const std::string& operation) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = tasks_.find(operation);
        return found == tasks_.end() ? std::vector<Runnable>() : found->second;
    }

    std::size_t postedCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t n = 0;
        for (const auto& entry : tasks_) {
            n += entry.second.size();
        }
        return n;
    }

    // Takes every task posted through the operation and runs them in order.
    void runPosted(const std::string& operation)
    {
        std::vector<Runnable> tasks;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks.swap(tasks_[operation]);
        }
        for (auto& task : tasks) {
            task();
        }
    }

    bool isUI = false;

private:
    void record(const std::string& operation, const Runnable& task)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_[operation].push_back(task);
    }

    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Runnable>> tasks_;
};
