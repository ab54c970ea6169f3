#include "Keldar/Interface/ProgressTrackerChanged.h"

ProgressTrackerChanged::ProgressTrackerChanged(std::int64_t trackerId) : trackerId_(trackerId) {}

boost::optional<std::uint64_t> ProgressTrackerChanged::getObjectHash() const
{
    return static_cast<std::uint64_t>(trackerId_);
}
