#include "OSX/VelmorDocsOSX/PlatformOSX/Location/GeolocationIOS.h"

#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Task/WorkQueue.h"

namespace {

constexpr const char* kGeolocationChannel = "GeolocationIOS";

} // namespace

GeolocationIOS::GeolocationIOS() : GeolocationIOS(std::shared_ptr<LocationSource>()) {}

GeolocationIOS::GeolocationIOS(std::shared_ptr<LocationSource> manager)
    : manager_(std::move(manager)), delegate_(std::make_shared<LocationDelegate>(*this)),
      self_(std::make_shared<GeolocationIOS*>(this))
{
    if (manager_) {
        manager_->setDelegate(delegate_);
    }
}

GeolocationIOS::~GeolocationIOS()
{
    if (manager_) {
        manager_->setDelegate({});
    }
}

Coordinates GeolocationIOS::getCurrentLocation()
{
    if (isDisabled()) {
        return {};
    }
    if (const std::optional<Location> location = delegate_->currentLocation()) {
        return {location->latitude, location->longitude, location->horizontalAccuracy};
    }
    ZYR_WARN(kGeolocationChannel, "Current location is not available.");
    return {};
}

void GeolocationIOS::startTracking()
{
    performStep(&GeolocationIOS::startStep);
}

void GeolocationIOS::stopTracking()
{
    performStep(&GeolocationIOS::stopStep);
}

void GeolocationIOS::performStep(void (GeolocationIOS::*step)())
{
    if (isDisabled()) {
        return;
    }
    WorkQueue::sharedInstance().performOnUIThreadOrNow([self = std::weak_ptr<GeolocationIOS*>(self_), step] {
        if (const auto alive = self.lock()) {
            ((*alive)->*step)();
        }
    });
}

bool GeolocationIOS::checkStatus()
{
    if (!manager_) {
        ZYR_DEBUG(kGeolocationChannel, "User has turned off location services");
        return false;
    }
    bool allowed = false;
    const int status = manager_->authorizationStatus();
    switch (status) {
    case LocationAuthorization::NotDetermined:
        // Starting the updates makes the system ask the user.
        ZYR_DEBUG(kGeolocationChannel, "Location services access has not yet been determined.");
        allowed = true;
        break;
    case LocationAuthorization::Restricted:
        ZYR_DEBUG(kGeolocationChannel,
                  "This app is not authorized to use location services. The user cannot change this app’s status, "
                  "possibly due to active restrictions such as parental controls being in place.");
        break;
    case LocationAuthorization::Denied:
        ZYR_DEBUG(kGeolocationChannel, "User has denied location services access to VelmorDocs client");
        break;
    case LocationAuthorization::Authorized:
        allowed = true;
        break;
    default:
        ZYR_DEBUG(kGeolocationChannel, "Unknown CLAuthorizationStatus enum returned: {0}", status);
        break;
    }
    if (!allowed && !manager_->locationServicesEnabled()) {
        ZYR_DEBUG(kGeolocationChannel, "User has turned off location services");
    }
    return allowed;
}

void GeolocationIOS::startStep()
{
    if (!manager_ || !manager_->locationServicesEnabled()) {
        ZYR_DEBUG(kGeolocationChannel, "User has turned off location services");
        return;
    }
    if (checkStatus()) {
        ZYR_DEBUG(kGeolocationChannel, "User has granted location services access");
        manager_->setDesiredAccuracy(kHundredMetres);
        ZYR_DEBUG(kGeolocationChannel, "Setting Location accuracy to kCLLocationAccuracyHundredMeters");
        if (!manager_->hasDelegate()) {
            manager_->setDelegate(delegate_);
        }
        manager_->startUpdatingLocation();
    } else if (manager_->authorizationStatus() == LocationAuthorization::Denied) {
        ZYR_DEBUG(kGeolocationChannel, "User has denied location services access to VelmorDocs client");
    }
}

void GeolocationIOS::stopStep()
{
    if (!manager_) {
        return;
    }
    manager_->setDelegate({});
    manager_->stopUpdatingLocation();
}
