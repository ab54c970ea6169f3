#pragma once
// NetworkStatus: whether the network is reachable over a local link
// ("Wi-Fi") and over a cellular one. An immutable value; any thread.

namespace Halvik {

class NetworkStatus {
public:
    constexpr NetworkStatus(bool reachableViaWiFi, bool reachableViaCelluar)
        : reachableViaWiFi_(reachableViaWiFi), reachableViaCelluar_(reachableViaCelluar)
    {
    }

    constexpr bool reachableViaWiFi() const { return reachableViaWiFi_; }
    constexpr bool reachableViaCelluar() const { return reachableViaCelluar_; }
    friend constexpr bool operator==(const NetworkStatus&, const NetworkStatus&) = default;

private:
    bool reachableViaWiFi_;
    bool reachableViaCelluar_;
};

} // namespace Halvik
