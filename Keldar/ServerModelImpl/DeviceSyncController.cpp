#include "Keldar/ServerModelImpl/DeviceSyncController.h"

namespace ServerModel {

DeviceSyncController::DeviceSyncController(const boost::shared_ptr<::Server>& server) : DeviceSyncControllerBase(server) {}

DeviceSyncController::~DeviceSyncController() = default;

} // namespace ServerModel
