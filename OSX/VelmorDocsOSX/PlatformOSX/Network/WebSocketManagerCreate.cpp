// The production factory of web-socket managers, on a file of its own so a
// test program may define its own.
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/WebSocketManagerIOS.h"

#include <boost/make_shared.hpp>

boost::shared_ptr<WebSocketManager> WebSocketManager::create(const boost::shared_ptr<Server>& server,
                                                             const std::string& url)
{
    return boost::make_shared<WebSocketManagerIOS>(server, url);
}
