#pragma once
// The screen programs' position source: the location service of this test
// program (its own Geolocation::sharedInstance, over this source) starts and
// stops updates here, which are counted. Location services are on and
// allowed; no position is ever reported. The application's testing mode
// disables location, so only a test that enables it sees any call.

#include "OSX/VelmorDocsOSX/PlatformOSX/Location/LocationSource.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace VelmorTest {

class RecordingLocationSource : public LocationSource {
public:
    bool locationServicesEnabled() const override { return true; }
    int authorizationStatus() const override { return LocationAuthorization::Authorized; }
    void setDelegate(const std::weak_ptr<LocationDelegate>& delegate) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        delegate_ = delegate;
    }
    bool hasDelegate() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return !delegate_.expired();
    }
    void setDesiredAccuracy(double) override {}
    void startUpdatingLocation() override { ++starts; }
    void stopUpdatingLocation() override { ++stops; }

    std::atomic<int> starts{0};
    std::atomic<int> stops{0};

private:
    mutable std::mutex mutex_;
    std::weak_ptr<LocationDelegate> delegate_;
};

// The source under the program's location service.
RecordingLocationSource& recordingLocationSource();

} // namespace VelmorTest
