#include "Keldar/ServerModelImpl/DeviceLinkController.h"

namespace ServerModel {

DeviceLinkController::DeviceLinkController(const boost::shared_ptr<::Server>& server) : DeviceLinkControllerBase(server) {}

DeviceLinkController::~DeviceLinkController() = default;

} // namespace ServerModel
