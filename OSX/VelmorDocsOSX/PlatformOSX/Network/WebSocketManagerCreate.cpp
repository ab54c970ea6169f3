// The production factory of web-socket managers, on a file of its own so a
// test program may define its own (and install WebSocketManagerIOS::make).
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/WebSocketManagerIOS.h"

boost::shared_ptr<WebSocketManager> WebSocketManager::create(const boost::shared_ptr<Server>& server,
                                                             const std::string& url)
{
    return WebSocketManagerIOS::make(server, url);
}
