/*
 * Answers position queries from a stored value that the source's reports fill in. A query passes
 * the server and policy checks, asks the tracker to start if need be, then reads whatever is
 * stored, so the query that starts tracking usually comes back empty. A denial clears both the
 * tracking flag and the position, and the next allowed query asks for a start again. stopUpdating
 * holds both locks at once, the tracking lock first.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Location/LocationDelegate.h"

#include "Keldar/Application.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Util/Geolocation.h"
#include "Ostrum/Debug/Channel.h"

namespace {

constexpr const char* kLocationDelegateChannel = "LocationDelegate";

} // namespace

LocationDelegate::LocationDelegate(Geolocation& tracker) : tracker_(tracker) {}

std::optional<Location> LocationDelegate::currentLocation()
{
    const ServerPtr server = getApp()->getServer();
    if (!server) {
        return std::nullopt;
    }
    const SecurityPolicyConstPtr policy = server->getSecurityPolicy();
    if (!policy) {
        ZYR_DEBUG(kLocationDelegateChannel, "Unable to obtain Server security policy.");
        return std::nullopt;
    }
    // Read again on every query, so a policy that turns collection off also withholds a position
    // stored earlier.
    if (!policy->getAllowLocationDataCollection()) {
        ZYR_DEBUG(kLocationDelegateChannel, "Server security policy does not allow location tracking.");
        return std::nullopt;
    }
    maybeStartUpdating();
    return location();
}

void LocationDelegate::maybeStartUpdating()
{
    std::lock_guard<std::recursive_mutex> lock(updatingMutex_);
    if (!currentlyUpdating_) {
        ZYR_DEBUG(kLocationDelegateChannel, "Starting location tracking");
        // Raised before the call: a start that comes back into this method on the same thread
        // finds it set and does not start a second time.
        currentlyUpdating_ = true;
        tracker_.startTracking();
    }
}

void LocationDelegate::stopUpdating()
{
    std::lock_guard<std::recursive_mutex> lock(updatingMutex_);
    ZYR_DEBUG(kLocationDelegateChannel, "Stopping location tracking");
    currentlyUpdating_ = false;
    tracker_.stopTracking();
    setLocation(std::nullopt);
}

std::optional<Location> LocationDelegate::location() const
{
    std::lock_guard<std::mutex> lock(locationMutex_);
    return location_;
}

void LocationDelegate::setLocation(const std::optional<Location>& location)
{
    std::lock_guard<std::mutex> lock(locationMutex_);
    location_ = location;
}

void LocationDelegate::didUpdateLocations(const std::vector<Location>& locations)
{
    if (locations.empty()) {
        return;
    }
    // Only the accuracy: log files go to the server even where the policy
    // forbids collecting positions.
    ZYR_DEBUG(kLocationDelegateChannel, "Updating current location (accuracy {0} m)",
              locations.back().horizontalAccuracy);
    setLocation(locations.back());
}

void LocationDelegate::didFailWithError(const LocationError& error)
{
    ZYR_DEBUG(kLocationDelegateChannel, "Location manager failed with error: {0}", error.description);
    if (error.code == LocationError::Denied) {
        stopUpdating();
    }
}

void LocationDelegate::didChangeAuthorizationStatus(int status)
{
    if (status == LocationAuthorization::Authorized) {
        ZYR_DEBUG(kLocationDelegateChannel, "Location Services Authorization Status changed to: {0}", status);
        // Goes to the tracker directly. A query made before access was granted has already raised
        // the flag, so maybeStartUpdating would do nothing here.
        tracker_.startTracking();
    }
}
