#include "Halvik/Platform/Bluetooth/BTRepeatingTimer.h"

#include "Halvik/Platform/Platform.h"

#include <chrono>

namespace Halvik {

BTRepeatingTimer::BTRepeatingTimer(const std::string& name, double periodSeconds, std::function<void()> callback)
    : periodSeconds_(periodSeconds), callback_(std::move(callback)),
      queue_(Platform::Factory().makeWorkQueue(name, 1))
{
    queue_->perform([this] { run(); });
}

BTRepeatingTimer::~BTRepeatingTimer()
{
    stop();
}

void BTRepeatingTimer::run()
{
    const auto period = std::chrono::duration<double>(periodSeconds_);
    std::unique_lock lock(mutex_);
    while (!stopped_) {
        if (wake_.wait_for(lock, period, [this] { return stopped_; })) {
            break;
        }
        lock.unlock();
        fire();
        lock.lock();
    }
}

void BTRepeatingTimer::fire()
{
    std::lock_guard guard(callbackMutex_);
    callback_();
}

void BTRepeatingTimer::stop()
{
    {
        std::lock_guard guard(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
    // Drops the worker when it has not started and waits for it otherwise.
    queue_->shutdownAndWait();
}

} // namespace Halvik
