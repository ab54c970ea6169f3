#pragma once
// BTRepeatingTimer: runs a callback every period on a worker of its own
// queue, which waits on a condition variable between runs (the library's
// delayed work runs on the main thread only, which the Bluetooth roles
// must not depend on). fire() runs the callback at once on the calling
// thread; timed and fired runs never overlap. Stopping (or destroying the
// timer) wakes the worker and waits for a run in progress, except when
// called from that run. Any thread may call.

#include "Halvik/Async/WorkQueue.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Halvik {

class BTRepeatingTimer {
public:
    BTRepeatingTimer(const std::string& name, double periodSeconds, std::function<void()> callback);
    ~BTRepeatingTimer();
    BTRepeatingTimer(const BTRepeatingTimer&) = delete;
    BTRepeatingTimer& operator=(const BTRepeatingTimer&) = delete;

    void fire();
    void stop();
    double periodSeconds() const { return periodSeconds_; }

private:
    void run();

    const double periodSeconds_;
    const std::function<void()> callback_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::recursive_mutex callbackMutex_;
    std::shared_ptr<WorkQueue> queue_;
};

} // namespace Halvik
