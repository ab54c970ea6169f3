#pragma once
// NetlinkReachability: the network-reachability monitor over the kernel's
// routing table (rtnetlink).
//
// The network is reachable when a default route of the main table leaves
// through an interface that is up, running and not loopback. It counts as
// Wi-Fi (any local link) unless every such route leaves through a cellular
// modem (an interface named "ww...", the kernel's and systemd's WWAN names).
//
// The status is read from the kernel at every call. Notifications run on
// the monitor's own thread: once when started, then whenever the status
// changes after a link or route event. Handlers are set before starting;
// start and stop belong to one controlling thread, the status reads to any.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Halvik {

class NetlinkReachability {
public:
    // Numbered as the platform's reachability status.
    enum class Status : int { notReachable = 0, reachableViaWiFi = 1, reachableViaWWAN = 2 };
    using Handler = std::function<void(NetlinkReachability&)>;

    // What the status is computed from; exposed for tests of the rule.
    struct Link {
        int index = 0;
        std::string name;
        unsigned flags = 0; // IFF_*
    };
    static Status statusFrom(const std::vector<Link>& links, const std::vector<int>& defaultRouteInterfaces);

    // Null when the kernel refuses a routing socket.
    static std::unique_ptr<NetlinkReachability> make();
    ~NetlinkReachability();
    NetlinkReachability(const NetlinkReachability&) = delete;
    NetlinkReachability& operator=(const NetlinkReachability&) = delete;

    void setWhenReachable(Handler handler);
    void setWhenUnreachable(Handler handler);
    // Throws BaseError when the kernel refuses the route-event subscription.
    void startNotifier();
    // Stops the thread and drops both handlers; no handler runs afterwards.
    void stopNotifier();

    Status currentReachabilityStatus() const;
    bool isReachableViaWiFi() const { return currentReachabilityStatus() == Status::reachableViaWiFi; }

private:
    NetlinkReachability() = default;
    void run(int eventSocket, int stopEvent);

    struct Handlers;
    std::shared_ptr<Handlers> handlers_;
    std::thread thread_;
    int stopEvent_ = -1;
};

} // namespace Halvik
