/*
 * Makes a monitor for each query and compares its current status with the Wi-Fi value.
 */
#include "Halvik/iOS/PlatformIOS/ReachabilityUtil.h"

#include "Halvik/iOS/PlatformIOS/NetlinkReachability.h"

namespace Halvik {

bool ReachabilityUtil::isReachableViaWiFi()
{
    const auto monitor = NetlinkReachability::make();
    return monitor && monitor->currentReachabilityStatus() == NetlinkReachability::Status::reachableViaWiFi;
}

} // namespace Halvik
