#pragma once
// ProgressStage: one named step of a long operation, with a progress in
// [0, 1] and an error text that, once set, stays. Changes are announced as
// ProgressStageChanged events about the stage (object hash = the stage id) on
// the worker pool, throttled: a progress change is announced only when it
// moves at least 0.01 away from the last announced value, or when it is the
// first move away from zero; smaller steps accumulate silently. Every
// setError is announced.
//
// Any thread may call any operation. Name, type and id are fixed at
// construction; the rest is guarded by the stage's recursive lock, which is
// held while an event is raised (delivery never runs on the raising
// thread). Always held by boost::shared_ptr.

#include "Ostrum/HashCode.h"

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <mutex>
#include <string>

class ProgressStage : public HasHashCode {
public:
    // What kind of work the stage measures (the UI keeps a spinner going for
    // Processing).
    enum StageType : std::int32_t {
        Processing = 0,
        Upload = 1,
        Download = 2,
    };

    ProgressStage(std::string name, StageType type);
    ProgressStage(const ProgressStage&) = delete;
    ProgressStage& operator=(const ProgressStage&) = delete;

    // The id: from a process-wide counter of stages whose first value is 1.
    std::uint64_t getHashCode() const override;
    ~ProgressStage() override;

    std::string getName() const { return name_; }
    StageType getType() const { return type_; }
    std::int64_t getID() const { return id_; }

    float getStageProgress() const;
    // Negative values become 0 (logged), values above 1 become 1.
    void setStageProgress(float progress);

    bool contributesToOverallProgress() const;
    // Announces nothing.
    void setContributesToOverallProgress(bool contributes);

    // Replaces any earlier error and always announces.
    void setError(std::string error);
    boost::optional<std::string> getError() const;
    std::string getErrorOrEmpty() const;
    bool hasError() const;

private:
    void raiseChanged() const;

    mutable std::recursive_mutex mutex_;
    const std::string name_;
    float progress_ = 0.0f;
    const StageType type_;
    bool contributesToOverall_ = true;
    float lastReportedProgress_ = 0.0f;
    boost::optional<std::string> error_;
    const std::int64_t id_;
};

using ProgressStagePtr = boost::shared_ptr<ProgressStage>;
using ProgressStageConstPtr = boost::shared_ptr<const ProgressStage>;
