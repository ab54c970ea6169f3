#include "Keldar/Interface/ProgressTracker.h"

#include "Keldar/Interface/ProgressStageChanged.h"
#include "Keldar/Interface/ProgressThrottle.h"
#include "Keldar/Interface/ProgressTrackerChanged.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/EventBus.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<std::int64_t> nextTrackerId{1};

} // namespace

ProgressTracker::ProgressTracker(std::string name)
    : name_(std::move(name))
    , id_(nextTrackerId.fetch_add(1))
{
}

ProgressTracker::~ProgressTracker()
{
    EventBus::sharedInstance().unsubscribe(handlerId());
}

std::uint64_t ProgressTracker::getHashCode() const
{
    return static_cast<std::uint64_t>(id_);
}

std::vector<ProgressStageConstPtr> ProgressTracker::getStages() const
{
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return stages_;
}

void ProgressTracker::addStage(const ProgressStageConstPtr& stage)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (std::find(stages_.begin(), stages_.end(), stage) != stages_.end()) {
        return;
    }
    stages_.push_back(stage);
    EventBus::subscribeWeak<ProgressTracker>(
        this,
        [](const boost::shared_ptr<ProgressTracker>& tracker, const EventPtr& event) {
            tracker->OnProgressStageChanged(event);
        },
        handlerId(), typeid(ProgressStageChanged), *stage);
}

void ProgressTracker::gotoStage(const ProgressStageConstPtr& stage)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto found = std::find(stages_.begin(), stages_.end(), stage);
    if (found == stages_.end()) {
        ZYR_ERROR("ProgressTracker", "Stage \"{1}\" not in tracker \"{0}\"", name_, stage->getName());
        return;
    }
    currentIndex_ = static_cast<std::uint64_t>(found - stages_.begin());
    ZYR_DEBUG("ProgressTracker", "Tracker \"{0}\" going to stage \"{1}\"", name_, stage->getName());
    raiseChanged();
}

ProgressStageConstPtr ProgressTracker::getCurrentStage() const
{
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (stages_.empty()) {
        ZYR_ERROR("ProgressTracker", "Tried to get current stage from empty tracker \"{0}\"", name_);
    }
    return stages_.at(currentIndex_);
}

float ProgressTracker::getOverallProgress() const
{
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    float sum = 0.0f;
    int contributing = 0;
    for (const ProgressStageConstPtr& stage : stages_) {
        if (!stage || !stage->contributesToOverallProgress()) {
            continue;
        }
        sum += stage->getStageProgress();
        ++contributing;
    }
    return contributing == 0 ? 0.0f : sum / static_cast<float>(contributing);
}

void ProgressTracker::OnProgressStageChanged(const boost::shared_ptr<Event>& /*event*/)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const float overall = getOverallProgress();
    if (ProgressThrottle::shouldAnnounce(lastReportedOverallProgress_, overall)) {
        lastReportedOverallProgress_ = overall;
        raiseChanged();
    }
}

HandlerId ProgressTracker::handlerId() const
{
    // The tracker's address: unique among live trackers, and the destructor
    // removes every subscription made under it.
    return static_cast<HandlerId>(reinterpret_cast<std::uintptr_t>(this));
}

void ProgressTracker::raiseChanged() const
{
    EventBus::sharedInstance().raise(boost::make_shared<ProgressTrackerChanged>(id_), DispatchType::WorkerThread);
}
