#pragma once
// LocationSource: the system's position service as the location service
// drives it, one per process: its switches (services on, this program's
// authorisation), the desired accuracy, starting and stopping updates, and
// the delegate it reports to. A source reports only to its delegate, on the
// UI thread, and never from inside a call into it; it holds the delegate
// weakly, so a report that comes after the delegate is gone is dropped.

#include <memory>
#include <string>
#include <vector>

class LocationDelegate;

// One position report: degrees and the horizontal accuracy in metres.
struct Location {
    double latitude = 0.0;
    double longitude = 0.0;
    double horizontalAccuracy = 0.0;
};

// A failed position query; code LocationError::Denied means this program
// may not have positions.
struct LocationError {
    static constexpr int Denied = 1;
    int code = 0;
    std::string description;
};

// The program's authorisation; a source may answer a value outside these.
namespace LocationAuthorization {
constexpr int NotDetermined = 0;
constexpr int Restricted = 1;
constexpr int Denied = 2;
constexpr int Authorized = 3;
} // namespace LocationAuthorization

class LocationSource {
public:
    virtual ~LocationSource() = default;

    // False when the whole system has location services switched off.
    virtual bool locationServicesEnabled() const = 0;
    // One of LocationAuthorization's values, as far as the source knows.
    virtual int authorizationStatus() const = 0;

    // An empty pointer detaches the delegate; reports stop reaching it.
    virtual void setDelegate(const std::weak_ptr<LocationDelegate>& delegate) = 0;
    virtual bool hasDelegate() const = 0;

    virtual void setDesiredAccuracy(double metres) = 0;
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;
};
