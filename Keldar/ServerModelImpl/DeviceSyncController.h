#pragma once
// ServerModel::DeviceSyncController: the controller the server session makes for
// the change-list endpoint: the generated endpoints as they are.
// It keeps only a weak reference to the session, so once the session is
// gone every operation returns an empty request. Any thread may call.

#include "Keldar/Generated/ServerModel/DeviceSyncControllerBase.h"

#include <boost/shared_ptr.hpp>

namespace ServerModel {

class DeviceSyncController : public DeviceSyncControllerBase {
public:
    explicit DeviceSyncController(const boost::shared_ptr<::Server>& server);
    virtual ~DeviceSyncController();
};

using DeviceSyncControllerPtr = boost::shared_ptr<DeviceSyncController>;

} // namespace ServerModel
