#pragma once
// LocationDelegate: keeps the last position the source reported and hands
// it out only while the current server's security policy allows location
// data to be collected; the first allowed query starts tracking. The source
// calls the did... reports on the UI thread; currentLocation may be called
// from any thread. The tracking flag is changed only under one recursive
// lock (a start may come back into the delegate on the same thread), the
// stored position under its own.

#include "OSX/VelmorDocsOSX/PlatformOSX/Location/LocationSource.h"

#include <mutex>
#include <optional>
#include <vector>

class Geolocation;

class LocationDelegate {
public:
    // tracker: the service whose tracking this delegate starts and stops
    // (the process's location service); it outlives the delegate.
    explicit LocationDelegate(Geolocation& tracker);

    // The stored position when the policy allows it, starting tracking on
    // the first allowed query; nothing without a server, a policy, an
    // allowing policy or a first report.
    std::optional<Location> currentLocation();
    // Starts tracking unless this delegate has already asked for it.
    void maybeStartUpdating();
    // Stops tracking and forgets the position.
    void stopUpdating();

    std::optional<Location> location() const;
    void setLocation(const std::optional<Location>& location);

    // Source reports (UI thread).
    void didUpdateLocations(const std::vector<Location>& locations);
    void didFailWithError(const LocationError& error);
    void didChangeAuthorizationStatus(int status);

private:
    Geolocation& tracker_;
    std::recursive_mutex updatingMutex_;
    bool currentlyUpdating_ = false;
    mutable std::mutex locationMutex_;
    std::optional<Location> location_;
};
