#pragma once
// ServerModel::ServerActionController: the controller the server session makes for
// the server-action endpoint: the generated endpoints as they are.
// It keeps only a weak reference to the session, so once the session is
// gone every operation returns an empty request. Any thread may call.

#include "Keldar/Generated/ServerModel/ServerActionControllerBase.h"

#include <boost/shared_ptr.hpp>

namespace ServerModel {

class ServerActionController : public ServerActionControllerBase {
public:
    explicit ServerActionController(const boost::shared_ptr<::Server>& server);
    virtual ~ServerActionController();
};

using ServerActionControllerPtr = boost::shared_ptr<ServerActionController>;

} // namespace ServerModel
