#pragma once
// ProgressStageChanged: a stage's announced progress or error changed. The
// event is about the stage (object hash = the stage id), so subscribers of
// one stage receive only its changes; read the stage itself for the values.

#include "Ostrum/Event.h"

#include <cstdint>

class ProgressStageChanged : public Event {
public:
    explicit ProgressStageChanged(std::int64_t stageId);

    std::int64_t getID() const { return stageId_; }
    boost::optional<std::uint64_t> getObjectHash() const override;

private:
    const std::int64_t stageId_;
};
