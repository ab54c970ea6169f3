#pragma once
// ProgressTrackerChanged: a tracker's announced overall progress or its
// current stage changed. The event is about the tracker (object hash = the
// tracker id); read the tracker itself for the values.

#include "Ostrum/Event.h"

#include <cstdint>

class ProgressTrackerChanged : public Event {
public:
    explicit ProgressTrackerChanged(std::int64_t trackerId);

    std::int64_t getID() const { return trackerId_; }
    boost::optional<std::uint64_t> getObjectHash() const override;

private:
    const std::int64_t trackerId_;
};
