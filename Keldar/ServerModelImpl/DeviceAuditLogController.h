#pragma once
// ServerModel::DeviceAuditLogController: the controller the server session makes for
// the audit-log upload endpoint: the generated endpoints as they are.
// It keeps only a weak reference to the session, so once the session is
// gone every operation returns an empty request. Any thread may call.

#include "Keldar/Generated/ServerModel/DeviceAuditLogControllerBase.h"

#include <boost/shared_ptr.hpp>

namespace ServerModel {

class DeviceAuditLogController : public DeviceAuditLogControllerBase {
public:
    explicit DeviceAuditLogController(const boost::shared_ptr<::Server>& server);
    virtual ~DeviceAuditLogController();
};

using DeviceAuditLogControllerPtr = boost::shared_ptr<DeviceAuditLogController>;

} // namespace ServerModel
