#include "Keldar/ServerModelImpl/DeviceDataController.h"

namespace ServerModel {

DeviceDataController::DeviceDataController(const boost::shared_ptr<::Server>& server) : DeviceDataControllerBase(server) {}

DeviceDataController::~DeviceDataController() = default;

} // namespace ServerModel
