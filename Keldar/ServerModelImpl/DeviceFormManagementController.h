#pragma once
// ServerModel::DeviceFormManagementController: the controller the server session makes for
// the form-assignment endpoints (made in the forms edition only): the generated endpoints as they are.
// It keeps only a weak reference to the session, so once the session is
// gone every operation returns an empty request. Any thread may call.

#include "Keldar/Generated/ServerModel/DeviceFormManagementControllerBase.h"

#include <boost/shared_ptr.hpp>

namespace ServerModel {

class DeviceFormManagementController : public DeviceFormManagementControllerBase {
public:
    explicit DeviceFormManagementController(const boost::shared_ptr<::Server>& server);
    virtual ~DeviceFormManagementController();
};

using DeviceFormManagementControllerPtr = boost::shared_ptr<DeviceFormManagementController>;

} // namespace ServerModel
