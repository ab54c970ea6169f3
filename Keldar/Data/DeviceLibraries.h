#pragma once
// DeviceLibraries: the data store's records of the libraries the device
// keeps. Not a node source. Any thread may call it.

#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

class DeviceLibrary;

class DeviceLibraries : public Zyr::Component {
public:
    ~DeviceLibraries() override = default;
    // The device library of that id; null when there is none.
    virtual boost::shared_ptr<DeviceLibrary> getDeviceLibrary(std::int64_t id) = 0;
};

using DeviceLibrariesPtr = boost::shared_ptr<DeviceLibraries>;
