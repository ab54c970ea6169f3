#include "Halvik/iOS/PlatformIOS/PlatformFactoryIOS.h"

#include "Halvik/Async/OperationQueue.h"
#include "Halvik/iOS/PlatformIOS/BytesFactoryIOS.h"
#include "Halvik/iOS/PlatformIOS/PlatformServicesIOS.h"
#include "Halvik/iOS/PlatformIOS/WorkQueueIOS.h"

namespace Halvik {

PlatformFactoryIOS::PlatformFactoryIOS() : bytesFactory_(std::make_shared<BytesFactoryIOS>()) {}

std::shared_ptr<PlatformServices> PlatformFactoryIOS::makePlatformServices(std::shared_ptr<PlatformPreferences> preferences)
{
    return std::make_shared<PlatformServicesIOS>(std::move(preferences));
}

std::shared_ptr<WorkQueue> PlatformFactoryIOS::makeWorkQueue(const std::string& name, int threadCount)
{
    return std::make_shared<WorkQueueIOS>(name, threadCount);
}

std::shared_ptr<WorkQueue> PlatformFactoryIOS::makeMainWorkQueue()
{
    return std::make_shared<WorkQueueIOS>(OperationQueue::main());
}

BytesFactoryPtr PlatformFactoryIOS::bytesFactory() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return bytesFactory_;
}

void PlatformFactoryIOS::setBytesFactory(BytesFactoryPtr factory)
{
    std::lock_guard<std::mutex> hold(mutex_);
    bytesFactory_ = std::move(factory);
}

} // namespace Halvik
