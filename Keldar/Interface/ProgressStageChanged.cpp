#include "Keldar/Interface/ProgressStageChanged.h"

ProgressStageChanged::ProgressStageChanged(std::int64_t stageId) : stageId_(stageId) {}

boost::optional<std::uint64_t> ProgressStageChanged::getObjectHash() const
{
    return static_cast<std::uint64_t>(stageId_);
}
