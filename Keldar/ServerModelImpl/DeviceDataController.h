#pragma once
// ServerModel::DeviceDataController: the controller the server session makes for
// the browse, node and file endpoints: the generated endpoints as they are.
// It keeps only a weak reference to the session, so once the session is
// gone every operation returns an empty request. Any thread may call.

#include "Keldar/Generated/ServerModel/DeviceDataControllerBase.h"

#include <boost/shared_ptr.hpp>

namespace ServerModel {

class DeviceDataController : public DeviceDataControllerBase {
public:
    explicit DeviceDataController(const boost::shared_ptr<::Server>& server);
    virtual ~DeviceDataController();
};

using DeviceDataControllerPtr = boost::shared_ptr<DeviceDataController>;

} // namespace ServerModel
