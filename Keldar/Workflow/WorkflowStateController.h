#pragma once
// WorkflowStateController: the application's workflow machine over the
// login, browse, no-view and terminate controllers, in two regions (the
// workflow region 0, the error region 1). Its MSM definition lives in a
// translation unit of its own; nothing of MSM shows here.
//
// One recursive mutex serialises start, stop and every event, the machine's
// queue drain included: a second thread waits, while a controller on the
// same thread that feeds the machine reaches MSM's queue and its event runs
// right after the current one. Rule for every hook (entry, exit, event
// handler): never wait for a thread that feeds the machine, or both wait
// for ever.

#include "Keldar/Workflow/ApplicationStateMachine.h"

#include <array>
#include <memory>
#include <mutex>

class WorkflowStateController : public ApplicationStateMachine {
public:
    // Builds every state object (none entered).
    WorkflowStateController();
    ~WorkflowStateController() override;
    WorkflowStateController(const WorkflowStateController&) = delete;
    WorkflowStateController& operator=(const WorkflowStateController&) = delete;

    void start() override;
    void stop() override;
    // Events of no row, or of a type the machine does not know, are reported
    // and change nothing.
    void processEvent(const EventPtr& event) override;

    // The state number of each region, region 0 first.
    std::array<int, 2> currentStates() const;

    struct Impl;

private:
    mutable std::recursive_mutex mutex_;
    std::unique_ptr<Impl> impl_;
};
