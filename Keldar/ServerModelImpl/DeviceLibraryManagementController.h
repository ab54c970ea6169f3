#pragma once
// ServerModel::DeviceLibraryManagementController: the controller the server session makes for
// the device-library management endpoints: the generated endpoints as they are.
// It keeps only a weak reference to the session, so once the session is
// gone every operation returns an empty request. Any thread may call.

#include "Keldar/Generated/ServerModel/DeviceLibraryManagementControllerBase.h"

#include <boost/shared_ptr.hpp>

namespace ServerModel {

class DeviceLibraryManagementController : public DeviceLibraryManagementControllerBase {
public:
    explicit DeviceLibraryManagementController(const boost::shared_ptr<::Server>& server);
    virtual ~DeviceLibraryManagementController();
};

using DeviceLibraryManagementControllerPtr = boost::shared_ptr<DeviceLibraryManagementController>;

} // namespace ServerModel
