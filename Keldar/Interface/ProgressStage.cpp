#include "Keldar/Interface/ProgressStage.h"

#include "Keldar/Interface/ProgressStageChanged.h"
#include "Keldar/Interface/ProgressThrottle.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/EventBus.h"

#include <boost/make_shared.hpp>

#include <atomic>

namespace {

std::atomic<std::int64_t> nextStageId{1};

} // namespace

ProgressStage::ProgressStage(std::string name, StageType type)
    : name_(std::move(name))
    , type_(type)
    , id_(nextStageId.fetch_add(1))
{
}

ProgressStage::~ProgressStage() = default;

std::uint64_t ProgressStage::getHashCode() const
{
    return static_cast<std::uint64_t>(id_);
}

float ProgressStage::getStageProgress() const
{
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return progress_;
}

void ProgressStage::setStageProgress(float progress)
{
    if (progress < 0.0f) {
        ZYR_ERROR("ProgressStage", "Clamping negative value {0} to zero.", progress);
        progress = 0.0f;
    } else if (progress > 1.0f) {
        progress = 1.0f;
    }
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    progress_ = progress;
    if (ProgressThrottle::shouldAnnounce(lastReportedProgress_, progress)) {
        lastReportedProgress_ = progress;
        raiseChanged();
    }
}

bool ProgressStage::contributesToOverallProgress() const
{
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return contributesToOverall_;
}

void ProgressStage::setContributesToOverallProgress(bool contributes)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    contributesToOverall_ = contributes;
}

void ProgressStage::setError(std::string error)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    error_ = std::move(error);
    raiseChanged();
}

boost::optional<std::string> ProgressStage::getError() const
{
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return error_;
}

std::string ProgressStage::getErrorOrEmpty() const
{
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return error_.value_or(std::string());
}

bool ProgressStage::hasError() const
{
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return error_.has_value();
}

void ProgressStage::raiseChanged() const
{
    EventBus::sharedInstance().raise(boost::make_shared<ProgressStageChanged>(id_), DispatchType::WorkerThread);
}
