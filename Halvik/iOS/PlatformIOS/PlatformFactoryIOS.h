#pragma once
// PlatformFactoryIOS: the Linux PlatformFactory. Queues are WorkQueueIOS
// objects over OperationQueue thread pools, or over the main queue that
// MainRunLoop runs. Byte buffers start as BytesFactoryIOS; the registry is a
// PlatformServicesIOS. Any thread may call.

#include "Halvik/Platform/PlatformFactory.h"

#include <mutex>

namespace Halvik {

class PlatformFactoryIOS : public PlatformFactory {
public:
    PlatformFactoryIOS();

    std::shared_ptr<PlatformServices> makePlatformServices(std::shared_ptr<PlatformPreferences> preferences = nullptr) override;
    std::shared_ptr<WorkQueue> makeWorkQueue(const std::string& name, int threadCount) override;
    std::shared_ptr<WorkQueue> makeMainWorkQueue() override;
    BytesFactoryPtr bytesFactory() const override;
    void setBytesFactory(BytesFactoryPtr factory) override;

private:
    mutable std::mutex mutex_;
    BytesFactoryPtr bytesFactory_;
};

} // namespace Halvik
