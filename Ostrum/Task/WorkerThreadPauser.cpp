#include "Ostrum/Task/WorkerThreadPauser.h"

#include "Ostrum/Debug/Channel.h"

#include <boost/make_shared.hpp>

boost::shared_ptr<WorkerThreadPauser> WorkerThreadPauser::sharedPauser()
{
    static const boost::shared_ptr<WorkerThreadPauser> pauser = boost::make_shared<WorkerThreadPauser>();
    return pauser;
}

void WorkerThreadPauser::pauseWorkers()
{
    ZYR_DEBUG("WorkerThread", "{0}", "pauseWorkers()");
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = true;
}

void WorkerThreadPauser::unpauseWorkers()
{
    ZYR_DEBUG("WorkerThread", "{0}", "unpauseWorkers()");
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = false;
    condition_.notify_all();
}

bool WorkerThreadPauser::isPaused() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return paused_;
}
