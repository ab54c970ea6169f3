#pragma once
// DeviceLibrary: one row of the device's library list: a library the user
// may place on this device, with the user's pending on-device choice beside
// the state last fetched from or saved to the server. Built from one object
// of the device-library response or from a browse Library, and written back
// as the object the save sends.
//
// No lock of its own: DeviceLibraries guards its rows (see there); a row
// held outside that list belongs to one thread at a time.

#include "Keldar/JSON/JsonWrapper.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

class Library;

class DeviceLibrary {
public:
    // By the device-library keys; the initial state is the on-device value
    // and the row is never editable.
    explicit DeviceLibrary(const JsonWrapper& object);
    // The object read through a plain wrapper.
    explicit DeviceLibrary(const JsonObject& object);
    // From a browse library: the size is its raw size, the size is known.
    explicit DeviceLibrary(Library& library);
    virtual ~DeviceLibrary();

    const std::string& getName() const { return name_; }
    const std::string& getDescription() const { return description_; }
    // The library's size in bytes.
    std::int64_t getSize() const { return size_; }
    // The server's id of the library.
    std::int64_t getIden() const { return iden_; }
    // The user's current choice.
    bool isOnDevice() const { return onDevice_; }
    void setOnDevice(bool onDevice) { onDevice_ = onDevice; }
    // The on-device value as last fetched or saved.
    bool isOnDeviceInitialState() const { return onDeviceInitialState_; }
    void setInitialStateToCurrentState() { onDeviceInitialState_ = onDevice_; }
    // Puts back the initial state from before a save the server refused.
    void setInitialState(bool onDevice) { onDeviceInitialState_ = onDevice; }
    bool isForcedSync() const { return forcedSync_; }
    bool isSharedBy() const { return sharedBy_; }
    bool isSharedWith() const { return sharedWith_; }
    bool isShared() const { return sharedBy_ || sharedWith_; }
    bool isSizeKnown() const { return sizeKnown_; }
    bool isEditable() const { return editable_; }

    // A new object of exactly "name", "id" (decimal text), "onDevice" (the
    // current choice), "forcedSync", "sharedBy" and "sharedWith".
    JsonWrapperPtr getJsonWrapper() const;

private:
    std::string name_;
    std::string description_;
    std::int64_t size_ = 0;
    std::int64_t iden_ = 0;
    bool onDevice_ = false;
    bool onDeviceInitialState_ = false;
    bool forcedSync_ = false;
    bool sharedBy_ = false;
    bool sharedWith_ = false;
    bool sizeKnown_ = true;
    bool editable_ = false;
};

using DeviceLibraryPtr = boost::shared_ptr<DeviceLibrary>;
