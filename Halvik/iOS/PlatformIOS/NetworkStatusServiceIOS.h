#pragma once
// NetworkStatusServiceIOS: the network-status service over the rtnetlink
// reachability monitor. Idle until start(): without a monitor the status is
// false/false and updateStatus() announces nothing. While monitoring, every
// change the monitor reports (and its first report at start) is dispatched
// on networkStatusChanged, which delivers on the default event queue.
// Cellular reachability is always false here.
//
// start() and stop() belong to one controlling thread; getStatus() and
// updateStatus() may be called from it too. The dispatcher is thread-safe.
// Destruction stops monitoring.

#include "Halvik/Platform/NetworkStatusService.h"

#include <memory>

namespace Halvik {

class NetlinkReachability;

class NetworkStatusServiceIOS : public NetworkStatusService {
public:
    NetworkStatusServiceIOS();
    ~NetworkStatusServiceIOS() override;

    const std::shared_ptr<EventDispatcher<NetworkStatus>>& networkStatusChanged() const override
    {
        return networkStatusChanged_;
    }
    NetworkStatus getStatus() const override;
    void updateStatus() override;
    // A second start replaces the monitor (the old one stops as it goes).
    void start() override;
    void stop() override;

private:
    const std::shared_ptr<EventDispatcher<NetworkStatus>> networkStatusChanged_;
    std::unique_ptr<NetlinkReachability> reachability_;
};

} // namespace Halvik
