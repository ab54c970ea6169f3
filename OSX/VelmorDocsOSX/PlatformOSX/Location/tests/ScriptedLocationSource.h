/*
 * Reports are delivered synchronously, on the thread that calls report, fail or changeStatus, so a
 * test should call these on the UI thread as a real source would. Each one takes a strong
 * reference to the delegate first and does nothing if it is detached or gone. The switches and
 * counters are atomic because tests may touch them while other threads use the service.
 */
#pragma once
// A position source a test drives: its switches are set by the test, its
// reports are delivered when the test says so, and its starts and stops are
// counted.

#include "OSX/VelmorDocsOSX/PlatformOSX/Location/LocationDelegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Location/LocationSource.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace VelmorTest {

class ScriptedLocationSource : public LocationSource {
public:
    bool locationServicesEnabled() const override { return enabled; }
    int authorizationStatus() const override { return status; }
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
    void setDesiredAccuracy(double metres) override { accuracy = metres; }
    void startUpdatingLocation() override { ++starts; }
    void stopUpdatingLocation() override { ++stops; }

    void report(const std::vector<Location>& locations)
    {
        if (const auto delegate = attached())
            delegate->didUpdateLocations(locations);
    }
    void fail(const LocationError& error)
    {
        if (const auto delegate = attached())
            delegate->didFailWithError(error);
    }
    void changeStatus(int newStatus)
    {
        // Stored before the report, because the delegate may start tracking from inside it and
        // that start reads the status.
        status = newStatus;
        if (const auto delegate = attached())
            delegate->didChangeAuthorizationStatus(newStatus);
    }

    std::atomic<bool> enabled{true};
    std::atomic<int> status{LocationAuthorization::Authorized};
    // Negative until an accuracy has been asked for.
    std::atomic<double> accuracy{-1};
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};

private:
    // The lock is released before the delegate is called. A Denied error makes the delegate stop
    // tracking, which comes back into setDelegate, and this mutex is not recursive.
    std::shared_ptr<LocationDelegate> attached() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return delegate_.lock();
    }

    mutable std::mutex mutex_;
    std::weak_ptr<LocationDelegate> delegate_;
};

} // namespace VelmorTest
