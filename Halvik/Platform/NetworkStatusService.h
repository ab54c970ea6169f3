#pragma once
// NetworkStatusService: the network's reachability and a dispatcher that
// announces its changes. Subscribers of networkStatusChanged run on the
// dispatcher's queue, never on the thread that noticed the change.

#include "Halvik/Async/EventDispatcher.h"
#include "Halvik/Platform/NetworkStatus.h"

#include <memory>

namespace Halvik {

class NetworkStatusService {
public:
    virtual ~NetworkStatusService() = default;

    virtual const std::shared_ptr<EventDispatcher<NetworkStatus>>& networkStatusChanged() const = 0;
    virtual NetworkStatus getStatus() const = 0;
    // Announces the current status when monitoring; otherwise does nothing.
    virtual void updateStatus() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

} // namespace Halvik
