#include "Keldar/ServerModelImpl/DeviceFormManagementController.h"

namespace ServerModel {

DeviceFormManagementController::DeviceFormManagementController(const boost::shared_ptr<::Server>& server) : DeviceFormManagementControllerBase(server) {}

DeviceFormManagementController::~DeviceFormManagementController() = default;

} // namespace ServerModel
