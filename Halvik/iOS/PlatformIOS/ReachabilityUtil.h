#pragma once
// ReachabilityUtil: a one-off answer to whether the network is reachable
// over a local (non-cellular) link. Any thread.

namespace Halvik {

class ReachabilityUtil {
public:
    ReachabilityUtil() = delete;

    // False when no monitor can be made.
    static bool isReachableViaWiFi();
};

} // namespace Halvik
