#pragma once
// ServerModel::DeviceLinkController: the controller the server session makes for
// the share-link endpoints: the generated endpoints as they are.
// It keeps only a weak reference to the session, so once the session is
// gone every operation returns an empty request. Any thread may call.

#include "Keldar/Generated/ServerModel/DeviceLinkControllerBase.h"

#include <boost/shared_ptr.hpp>

namespace ServerModel {

class DeviceLinkController : public DeviceLinkControllerBase {
public:
    explicit DeviceLinkController(const boost::shared_ptr<::Server>& server);
    virtual ~DeviceLinkController();
};

using DeviceLinkControllerPtr = boost::shared_ptr<DeviceLinkController>;

} // namespace ServerModel
