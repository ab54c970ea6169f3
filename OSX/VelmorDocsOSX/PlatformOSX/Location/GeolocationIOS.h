#pragma once
// GeolocationIOS: the location service of this platform, over the system's
// position source. A query never waits for a fix: it answers the last
// position the delegate stored (0, 0, 0 while there is none or the policy
// withholds it), and the first allowed query starts the updates. Starting
// and stopping run on the UI thread (at once when the caller is on it);
// with the disabled flag set nothing is started, stopped or answered.
// Without a source (no position service on this system) a start only logs
// that location services are off.
//
// Any thread may query, start and stop. Destroy it on the UI thread: a
// start or stop step still queued then is dropped.

#include "Keldar/Util/Geolocation.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Location/LocationDelegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Location/LocationSource.h"

#include <memory>

class GeolocationIOS : public Geolocation {
public:
    // Without a position source.
    GeolocationIOS();
    explicit GeolocationIOS(std::shared_ptr<LocationSource> manager);
    ~GeolocationIOS() override;

    Coordinates getCurrentLocation() override;
    void startTracking() override;
    void stopTracking() override;

    // Whether the program's authorisation lets updates start; logs why not.
    bool checkStatus();

    LocationDelegate& delegate() { return *delegate_; }

    // The accuracy asked of the source, in metres.
    static constexpr double kHundredMetres = 100.0;

private:
    void performStep(void (GeolocationIOS::*step)());
    void startStep();
    void stopStep();

    const std::shared_ptr<LocationSource> manager_;
    const std::shared_ptr<LocationDelegate> delegate_;
    // Queued steps hold it weakly and run only while this object lives.
    const std::shared_ptr<GeolocationIOS*> self_;
};
