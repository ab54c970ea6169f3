#include "Keldar/ServerModelImpl/DeviceAuditLogController.h"

namespace ServerModel {

DeviceAuditLogController::DeviceAuditLogController(const boost::shared_ptr<::Server>& server) : DeviceAuditLogControllerBase(server) {}

DeviceAuditLogController::~DeviceAuditLogController() = default;

} // namespace ServerModel
