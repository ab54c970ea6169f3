#pragma once
// What WebSocketManager::create makes in the test programs: by default a
// RecordingWebSocketManager, which opens no socket and counts the calls; a
// test may install its own maker (and should reset it when done). Any
// thread may call.

#include "Keldar/Server/WebSocketManager.h"

#include <atomic>
#include <functional>
#include <string>

namespace VelmorTest {

class RecordingWebSocketManager : public WebSocketManager {
public:
    using WebSocketManager::WebSocketManager;

    void connect() override
    {
        WebSocketManager::connect();
        ++connects;
    }
    void disconnect() override
    {
        WebSocketManager::disconnect();
        ++disconnects;
    }

    std::atomic<int> connects{0};
    std::atomic<int> disconnects{0};
};

using WebSocketManagerMaker =
    std::function<boost::shared_ptr<WebSocketManager>(const boost::shared_ptr<Server>&, const std::string&)>;

// An empty maker restores the default.
void setWebSocketManagerMaker(WebSocketManagerMaker maker);

} // namespace VelmorTest
