#include "Keldar/ServerModelImpl/DeviceLibraryManagementController.h"

namespace ServerModel {

DeviceLibraryManagementController::DeviceLibraryManagementController(const boost::shared_ptr<::Server>& server) : DeviceLibraryManagementControllerBase(server) {}

DeviceLibraryManagementController::~DeviceLibraryManagementController() = default;

} // namespace ServerModel
