// The production factory of requests; test programs of the core define
// their own.
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"

#include <boost/make_shared.hpp>

RequestPtr Request::create(const boost::shared_ptr<Server>& server, const std::string& path)
{
    return boost::make_shared<RequestIOS2>(server, path);
}

void Request::resetConnections()
{
    TransferRegistry::sharedInstance().resetConnections();
}
