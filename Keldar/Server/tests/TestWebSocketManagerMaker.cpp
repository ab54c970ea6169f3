#include "Keldar/Server/tests/TestWebSocketManagerMaker.h"

#include "Keldar/Server/tests/InstalledMaker.h"

#include <boost/make_shared.hpp>

namespace VelmorTest {

namespace {

InstalledMaker<WebSocketManagerMaker> installedWebSocketMaker;

} // namespace

void setWebSocketManagerMaker(WebSocketManagerMaker maker)
{
    installedWebSocketMaker.install(std::move(maker));
}

} // namespace VelmorTest

boost::shared_ptr<WebSocketManager> WebSocketManager::create(const boost::shared_ptr<Server>& server,
                                                             const std::string& url)
{
    if (const VelmorTest::WebSocketManagerMaker maker = VelmorTest::installedWebSocketMaker.get()) {
        return maker(server, url);
    }
    return boost::make_shared<VelmorTest::RecordingWebSocketManager>(server, url);
}
