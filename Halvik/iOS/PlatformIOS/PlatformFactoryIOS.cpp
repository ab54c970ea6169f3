#include "Halvik/iOS/PlatformIOS/PlatformFactoryIOS.h"

#include "Halvik/Async/OperationQueue.h"
#include "Halvik/iOS/PlatformIOS/WorkQueueIOS.h"

namespace Halvik {

std::shared_ptr<WorkQueue> PlatformFactoryIOS::makeWorkQueue(const std::string& name, int threadCount)
{
    return std::make_shared<WorkQueueIOS>(name, threadCount);
}

std::shared_ptr<WorkQueue> PlatformFactoryIOS::makeMainWorkQueue()
{
    return std::make_shared<WorkQueueIOS>(OperationQueue::main());
}

} // namespace Halvik
