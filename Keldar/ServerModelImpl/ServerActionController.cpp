#include "Keldar/ServerModelImpl/ServerActionController.h"

namespace ServerModel {

ServerActionController::ServerActionController(const boost::shared_ptr<::Server>& server) : ServerActionControllerBase(server) {}

ServerActionController::~ServerActionController() = default;

} // namespace ServerModel
