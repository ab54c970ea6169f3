#include "Halvik/iOS/PlatformIOS/NetworkStatusServiceIOS.h"

#include "Halvik/Util/Log.h"
#include "Halvik/iOS/PlatformIOS/NetlinkReachability.h"

namespace Halvik {

namespace {
NetworkStatus statusOf(const NetlinkReachability* monitor)
{
    return NetworkStatus(monitor && monitor->isReachableViaWiFi(), false);
}
} // namespace

NetworkStatusServiceIOS::NetworkStatusServiceIOS()
    : networkStatusChanged_(std::make_shared<EventDispatcher<NetworkStatus>>())
{
}

NetworkStatusServiceIOS::~NetworkStatusServiceIOS()
{
    stop();
}

NetworkStatus NetworkStatusServiceIOS::getStatus() const
{
    return statusOf(reachability_.get());
}

void NetworkStatusServiceIOS::updateStatus()
{
    if (reachability_) {
        networkStatusChanged_->dispatch(getStatus());
    }
}

void NetworkStatusServiceIOS::start()
{
    auto monitor = NetlinkReachability::make();
    reachability_ = std::move(monitor);
    if (!reachability_) {
        return;
    }
    // The handler runs on the monitor's thread; it reads the monitor it is
    // given, never the field that start() and stop() change.
    auto handler = [dispatcher = networkStatusChanged_](NetlinkReachability& reporting) {
        dispatcher->dispatch(statusOf(&reporting));
    };
    reachability_->setWhenReachable(handler);
    reachability_->setWhenUnreachable(handler);
    try {
        reachability_->startNotifier();
    } catch (...) {
        Log::error("Unable to start network reachability monitoring", std::current_exception(), "start()",
                   __FILE__, __LINE__);
    }
}

void NetworkStatusServiceIOS::stop()
{
    if (reachability_) {
        reachability_->stopNotifier();
    }
    reachability_.reset();
}

} // namespace Halvik
