/*
 * Supplies the process's Scheduler and turns each of its wake-up requests into a main run loop
 * timer.
 */
#include "Ostrum/iOSImpl/SchedulerIOS.h"

#include "Ostrum/Singleton.h"
#include "Ostrum/Task/WorkQueue.h"

Scheduler& Scheduler::sharedInstance()
{
    return Zyr::singletonInstance<Scheduler, SchedulerIOS>();
}

SchedulerIOS::SchedulerIOS() : Scheduler(WorkQueue::sharedInstance()) {}

SchedulerIOS::~SchedulerIOS()
{
    if (pendingTimer_) {
        Halvik::MainRunLoop::shared().cancelTimer(*pendingTimer_);
    }
}

void SchedulerIOS::tickWithin(Time::SteadyTimePoint::duration duration)
{
    auto& loop = Halvik::MainRunLoop::shared();
    const auto fireAt = Halvik::MainRunLoop::Clock::now() + duration;
    // The callback does not clear the id, so the timer named here may already have fired.
    if (pendingTimer_) {
        loop.cancelTimer(*pendingTimer_);
        pendingTimer_.reset();
    }
    pendingTimer_ = loop.addTimer(fireAt, std::chrono::nanoseconds::zero(), [this] { tick(); },
                                  Halvik::MainRunLoop::TimerMode::DefaultOnly);
}
