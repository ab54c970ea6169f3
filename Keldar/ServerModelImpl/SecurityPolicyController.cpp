#include "Keldar/ServerModelImpl/SecurityPolicyController.h"

namespace ServerModel {

SecurityPolicyController::SecurityPolicyController(const boost::shared_ptr<::Server>& server) : SecurityPolicyControllerBase(server) {}

SecurityPolicyController::~SecurityPolicyController() = default;

} // namespace ServerModel
