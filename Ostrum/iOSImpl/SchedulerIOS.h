#pragma once
// SchedulerIOS: the platform Scheduler. Its wake-up is one one-shot timer on
// the main run loop, which calls tick() on the main thread when it fires.
// Each tickWithin() cancels the pending timer and adds a new one, so at most
// one timer exists at any time and only the latest request counts. The
// timer is for the loop's default mode only: while a modal window of the
// desktop interface runs, due tasks wait and all run once it closes (a
// headless wait and the core's nested turn are default turns and run them).
//
// tickWithin() is only called on the serial main worker queue (the
// Scheduler posts it there), so calls never overlap; the object must outlive
// the requests it has posted and its pending timer, which the destructor
// cancels.

#include "Ostrum/Task/Scheduler.h"

#include "Halvik/Async/MainRunLoop.h"

#include <optional>

class SchedulerIOS : public Scheduler {
public:
    // Posts to WorkQueue::sharedInstance().
    SchedulerIOS();
    ~SchedulerIOS() override;

protected:
    void tickWithin(Time::SteadyTimePoint::duration duration) override;

private:
    std::optional<Halvik::MainRunLoop::TimerId> pendingTimer_;
};
