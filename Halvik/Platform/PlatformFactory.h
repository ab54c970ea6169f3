#pragma once
// PlatformFactory: makes the utility library's platform services; one
// implementation per platform (PlatformFactoryIOS), reached through
// Platform::Factory(). Any thread may call.

#include "Halvik/Async/WorkQueue.h"

#include <memory>
#include <string>

namespace Halvik {

class PlatformFactory {
public:
    virtual ~PlatformFactory() = default;

    // A new running queue of that name that runs at most threadCount tasks at once.
    virtual std::shared_ptr<WorkQueue> makeWorkQueue(const std::string& name, int threadCount) = 0;
    // A new queue over the main thread's operation queue.
    virtual std::shared_ptr<WorkQueue> makeMainWorkQueue() = 0;
};

} // namespace Halvik
