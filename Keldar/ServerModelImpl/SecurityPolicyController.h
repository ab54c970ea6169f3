#pragma once
// ServerModel::SecurityPolicyController: the controller the server session makes for
// the security-policy endpoint: the generated endpoints as they are.
// It keeps only a weak reference to the session, so once the session is
// gone every operation returns an empty request. Any thread may call.

#include "Keldar/Generated/ServerModel/SecurityPolicyControllerBase.h"

#include <boost/shared_ptr.hpp>

namespace ServerModel {

class SecurityPolicyController : public SecurityPolicyControllerBase {
public:
    explicit SecurityPolicyController(const boost::shared_ptr<::Server>& server);
    virtual ~SecurityPolicyController();
};

using SecurityPolicyControllerPtr = boost::shared_ptr<SecurityPolicyController>;

} // namespace ServerModel
