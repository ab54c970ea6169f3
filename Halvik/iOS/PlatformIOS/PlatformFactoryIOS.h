#pragma once
// PlatformFactoryIOS: the Linux PlatformFactory. Queues are WorkQueueIOS
// objects over OperationQueue thread pools, or over the main queue that
// MainRunLoop runs. Any thread may call.

#include "Halvik/Platform/PlatformFactory.h"

namespace Halvik {

class PlatformFactoryIOS : public PlatformFactory {
public:
    std::shared_ptr<WorkQueue> makeWorkQueue(const std::string& name, int threadCount) override;
    std::shared_ptr<WorkQueue> makeMainWorkQueue() override;
};

} // namespace Halvik
