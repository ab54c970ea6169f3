#include "Halvik/iOS/PlatformIOS/NetlinkReachability.h"

#include "Halvik/Util/BaseError.h"
#include "Halvik/Util/Log.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

namespace Halvik {

struct NetlinkReachability::Handlers {
    std::mutex lock;
    Handler whenReachable;
    Handler whenUnreachable;
};

namespace {
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

int routeSocket(unsigned groups)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        return -1;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one dump request and hands every answer message to `each`; false
// when the kernel reports an error or the socket fails.
template <class Body, class Each>
bool dump(int fd, uint16_t type, const Body& body, Each&& each)
{
    struct {
        nlmsghdr header;
        Body body;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(Body));
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body = body;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel)
        < 0) {
        return false;
    }
    std::vector<char> buffer(32 * 1024);
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        auto length = size_t(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, length); h = NLMSG_NEXT(h, length)) {
            if (h->nlmsg_type == NLMSG_DONE) {
                return true;
            }
            if (h->nlmsg_type == NLMSG_ERROR) {
                return false;
            }
            each(h);
        }
    }
}

std::optional<std::vector<NetlinkReachability::Link>> readLinks(int fd)
{
    std::vector<NetlinkReachability::Link> links;
    ifinfomsg query{};
    query.ifi_family = AF_UNSPEC;
    const bool ok = dump(fd, RTM_GETLINK, query, [&](nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWLINK) {
            return;
        }
        auto* info = static_cast<ifinfomsg*>(NLMSG_DATA(h));
        NetlinkReachability::Link link;
        link.index = info->ifi_index;
        link.flags = info->ifi_flags;
        int length = int(IFLA_PAYLOAD(h));
        for (auto* a = IFLA_RTA(info); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
            if (a->rta_type == IFLA_IFNAME) {
                link.name.assign(static_cast<const char*>(RTA_DATA(a)), ::strnlen(static_cast<const char*>(RTA_DATA(a)), RTA_PAYLOAD(a)));
            }
        }
        links.push_back(std::move(link));
    });
    return ok ? std::optional(std::move(links)) : std::nullopt;
}

// The output interfaces of the main table's default unicast routes.
std::optional<std::vector<int>> readDefaultRouteInterfaces(int fd)
{
    std::vector<int> interfaces;
    rtmsg query{};
    query.rtm_family = AF_UNSPEC;
    const bool ok = dump(fd, RTM_GETROUTE, query, [&](nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWROUTE) {
            return;
        }
        auto* route = static_cast<rtmsg*>(NLMSG_DATA(h));
        if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST) {
            return;
        }
        unsigned table = route->rtm_table;
        std::vector<int> found;
        int length = int(RTM_PAYLOAD(h));
        for (auto* a = RTM_RTA(route); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
            if (a->rta_type == RTA_TABLE && RTA_PAYLOAD(a) >= sizeof(uint32_t)) {
                std::memcpy(&table, RTA_DATA(a), sizeof(uint32_t));
            } else if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= sizeof(int)) {
                int oif = 0;
                std::memcpy(&oif, RTA_DATA(a), sizeof oif);
                found.push_back(oif);
            } else if (a->rta_type == RTA_MULTIPATH) {
                auto* hop = static_cast<rtnexthop*>(RTA_DATA(a));
                auto remaining = int(RTA_PAYLOAD(a));
                while (RTNH_OK(hop, remaining)) {
                    found.push_back(hop->rtnh_ifindex);
                    remaining -= int(RTNH_ALIGN(hop->rtnh_len));
                    hop = RTNH_NEXT(hop);
                }
            }
        }
        if (table == RT_TABLE_MAIN) {
            interfaces.insert(interfaces.end(), found.begin(), found.end());
        }
    });
    return ok ? std::optional(std::move(interfaces)) : std::nullopt;
}

bool isCellular(const std::string& interfaceName)
{
    return interfaceName.rfind("ww", 0) == 0;
}
} // namespace

NetlinkReachability::Status NetlinkReachability::statusFrom(const std::vector<Link>& links,
                                                            const std::vector<int>& defaultRouteInterfaces)
{
    bool cellular = false;
    for (int index : defaultRouteInterfaces) {
        const auto link = std::find_if(links.begin(), links.end(), [&](const Link& l) { return l.index == index; });
        if (link == links.end() || !(link->flags & IFF_UP) || !(link->flags & IFF_RUNNING)
            || (link->flags & IFF_LOOPBACK)) {
            continue;
        }
        if (!isCellular(link->name)) {
            return Status::reachableViaWiFi;
        }
        cellular = true;
    }
    return cellular ? Status::reachableViaWWAN : Status::notReachable;
}

std::unique_ptr<NetlinkReachability> NetlinkReachability::make()
{
    Socket probe(routeSocket(0));
    if (probe.get() < 0) {
        return nullptr;
    }
    std::unique_ptr<NetlinkReachability> monitor(new NetlinkReachability());
    monitor->handlers_ = std::make_shared<Handlers>();
    return monitor;
}

NetlinkReachability::~NetlinkReachability()
{
    stopNotifier();
}

void NetlinkReachability::setWhenReachable(Handler handler)
{
    std::lock_guard guard(handlers_->lock);
    handlers_->whenReachable = std::move(handler);
}

void NetlinkReachability::setWhenUnreachable(Handler handler)
{
    std::lock_guard guard(handlers_->lock);
    handlers_->whenUnreachable = std::move(handler);
}

NetlinkReachability::Status NetlinkReachability::currentReachabilityStatus() const
{
    Socket fd(routeSocket(0));
    if (fd.get() < 0) {
        return Status::notReachable;
    }
    const auto links = readLinks(fd.get());
    const auto routes = links ? readDefaultRouteInterfaces(fd.get()) : std::nullopt;
    return routes ? statusFrom(*links, *routes) : Status::notReachable;
}

void NetlinkReachability::startNotifier()
{
    if (thread_.joinable()) {
        return;
    }
    Socket events(routeSocket(RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE));
    if (events.get() < 0) {
        throw BaseError(std::string("Cannot subscribe to route events: ") + std::strerror(errno));
    }
    Socket stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (stop.get() < 0) {
        throw BaseError(std::string("Cannot make the monitor's stop event: ") + std::strerror(errno));
    }
    stopEvent_ = stop.release();
    thread_ = std::thread([this, eventSocket = events.release(), stopEvent = stopEvent_] {
        run(eventSocket, stopEvent);
    });
}

void NetlinkReachability::stopNotifier()
{
    {
        std::lock_guard guard(handlers_->lock);
        handlers_->whenReachable = nullptr;
        handlers_->whenUnreachable = nullptr;
    }
    if (thread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stopEvent_, &one, sizeof one);
        thread_.join();
    }
    if (stopEvent_ >= 0) {
        ::close(stopEvent_);
        stopEvent_ = -1;
    }
}

void NetlinkReachability::run(int eventSocket, int stopEvent)
{
    Socket events(eventSocket);
    std::optional<Status> reported;
    std::vector<char> buffer(16 * 1024);
    for (bool changed = true;;) {
        if (changed) {
            const Status now = currentReachabilityStatus();
            if (now != reported) {
                reported = now;
                Handler handler;
                {
                    std::lock_guard guard(handlers_->lock);
                    handler = now == Status::notReachable ? handlers_->whenUnreachable : handlers_->whenReachable;
                }
                if (handler) {
                    try {
                        handler(*this);
                    } catch (...) {
                        Log::warning("Reachability handler failed", std::current_exception());
                    }
                }
            }
        }
        pollfd fds[2] = {{events.get(), POLLIN, 0}, {stopEvent, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                changed = false;
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        // Drain the burst of events, then look once.
        changed = false;
        for (;;) {
            const ssize_t n = ::recv(events.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0 || (n < 0 && errno == ENOBUFS)) { // ENOBUFS: events were lost; look anyway
                changed = true;
            } else if (!(n < 0 && errno == EINTR)) {
                break;
            }
        }
        if (fds[0].revents & (POLLERR | POLLHUP)) {
            changed = true;
        }
    }
}

} // namespace Halvik
