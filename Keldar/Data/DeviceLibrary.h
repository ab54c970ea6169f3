#pragma once
// DeviceLibrary: one row of the device's library list, read from one object
// of the device-library response. A plain value once made; any thread may
// read it.

#include "Keldar/JSON/JsonValue.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

class DeviceLibrary {
public:
    // "id" and "size" of the object; a missing or mistyped key reads as 0.
    explicit DeviceLibrary(const JsonObject& object);
    virtual ~DeviceLibrary();

    // The library's present size in bytes.
    std::int64_t getSize() const { return size_; }
    // The server's id of the library.
    std::int64_t getIden() const { return iden_; }

private:
    std::int64_t size_ = 0;
    std::int64_t iden_ = 0;
};

using DeviceLibraryPtr = boost::shared_ptr<DeviceLibrary>;
