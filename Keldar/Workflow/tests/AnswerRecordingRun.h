#pragma once
// A fresh sync run whose answers to its first-sync confirmation are only
// recorded, each with the request and the name of the queue it ran on.

#include "Keldar/Data/SyncIndexFresh.h"
#include "Halvik/Async/OperationQueue.h"

#include <boost/filesystem/path.hpp>

#include <mutex>
#include <string>
#include <vector>

namespace VelmorTest {

// A sync run whose answers are only recorded.
class AnswerRecordingRun : public SyncIndexFresh {
public:
    struct Answer {
        std::string name;
        RequestPtr request;
        std::string queue;
    };

    AnswerRecordingRun(const boost::filesystem::path& folder, const boost::shared_ptr<SyncController>& controller)
        : SyncIndexFresh(folder, controller, {})
    {
    }

    void acceptSync(const RequestPtr& request) override { record("acceptSync", request); }
    void vetoSync(const RequestPtr& request) override { record("vetoSync", request); }

    std::vector<Answer> answers() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return answers_;
    }

private:
    void record(const std::string& name, const RequestPtr& request)
    {
        const Halvik::OperationQueue* queue = Halvik::OperationQueue::current();
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.push_back({name, request, queue ? queue->name() : std::string()});
    }

    mutable std::mutex mutex_;
    std::vector<Answer> answers_;
};

} // namespace VelmorTest
