#pragma once
// ProgressTracker: the ordered stages of one operation, one of them current,
// with an overall progress that is the mean of the stages that contribute
// (the current stage plays no part: stages not reached count with their
// progress, usually 0). The tracker listens to its stages' change events and
// announces ProgressTrackerChanged (object hash = the tracker id) on the
// worker pool when the overall progress moves by at least 0.01 (or first
// leaves zero), and on every gotoStage. Stages are listed at most once and
// never removed; an operation that starts again makes a new tracker.
//
// Make it with boost::make_shared: addStage subscribes with a weak
// reference, so the tracker must already be owned. Its subscriptions end
// with it; events still queued for it then do nothing. Any thread may call
// any operation; one recursive lock guards the list, the current index and
// the last announced value, and stage locks are taken inside it (never the
// other way round). Change handlers run on worker threads and serialise on
// that lock.

#include "Keldar/Interface/ProgressStage.h"
#include "Ostrum/Event.h"
#include "Ostrum/HashCode.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class ProgressTracker : public boost::enable_shared_from_this<ProgressTracker>, public HasHashCode {
public:
    explicit ProgressTracker(std::string name);
    ProgressTracker(const ProgressTracker&) = delete;
    ProgressTracker& operator=(const ProgressTracker&) = delete;
    ~ProgressTracker() override;

    // The id: from a process-wide counter of trackers whose first value is 1.
    std::uint64_t getHashCode() const override;
    std::int64_t getID() const { return id_; }
    std::string getName() const { return name_; }

    std::vector<ProgressStageConstPtr> getStages() const;
    // Appends the stage once (by identity) and listens to it; announces
    // nothing. An empty stage throws Zyr::NullPointerException.
    void addStage(const ProgressStageConstPtr& stage);
    // Makes a listed stage current and always announces; an unlisted stage
    // is logged and changes nothing.
    void gotoStage(const ProgressStageConstPtr& stage);
    // The first stage added until the first gotoStage; on an empty tracker
    // logs and throws std::out_of_range.
    ProgressStageConstPtr getCurrentStage() const;
    float getOverallProgress() const;

    // The handler of the stages' change events; the event is not read.
    void OnProgressStageChanged(const boost::shared_ptr<Event>& event);

private:
    HandlerId handlerId() const;
    void raiseChanged() const;

    mutable std::recursive_mutex mutex_;
    const std::string name_;
    std::vector<ProgressStageConstPtr> stages_;
    std::uint64_t currentIndex_ = 0;
    float lastReportedOverallProgress_ = 0.0f;
    const std::int64_t id_;
};

using ProgressTrackerPtr = boost::shared_ptr<ProgressTracker>;
