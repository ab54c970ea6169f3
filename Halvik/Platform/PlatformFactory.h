#pragma once
// PlatformFactory: makes the utility library's platform services; one
// implementation per platform (PlatformFactoryIOS), reached through
// Platform::Factory(). It also holds the process's factory of byte buffers,
// which every helper that makes a buffer reads. Any thread may call.

#include "Halvik/Async/WorkQueue.h"
#include "Halvik/Util/BytesFactory.h"

#include <memory>
#include <string>

namespace Halvik {

class PlatformPreferences;
class PlatformServices;

class PlatformFactory {
public:
    virtual ~PlatformFactory() = default;

    // A new, independent registry of the platform services.
    virtual std::shared_ptr<PlatformServices> makePlatformServices(std::shared_ptr<PlatformPreferences> preferences = nullptr) = 0;

    // A new running queue of that name that runs at most threadCount tasks at once.
    virtual std::shared_ptr<WorkQueue> makeWorkQueue(const std::string& name, int threadCount) = 0;
    // A new queue over the main thread's operation queue.
    virtual std::shared_ptr<WorkQueue> makeMainWorkQueue() = 0;
    // The process's factory of byte buffers; replacing it changes the
    // buffers that every later helper makes.
    virtual BytesFactoryPtr bytesFactory() const = 0;
    virtual void setBytesFactory(BytesFactoryPtr factory) = 0;
};

} // namespace Halvik
