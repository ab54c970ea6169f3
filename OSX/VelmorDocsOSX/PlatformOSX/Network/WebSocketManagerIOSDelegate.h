#pragma once
// WebSocketManagerIOSDelegate: carries one socket's three callbacks (opened,
// closed, text message) into the core's WebSocketManager. It holds the
// manager weakly, never keeping it alive: each callback first makes a
// strong pointer and does nothing when the manager is gone. Callbacks run
// synchronously on the socket's I/O thread.

#include "OSX/VelmorDocsOSX/PlatformOSX/Network/WebSocketClient.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

class WebSocketManager;

class WebSocketManagerIOSDelegate : public WebSocketClient::Delegate {
public:
    WebSocketManagerIOSDelegate() = default;

    void initWithManager(const boost::shared_ptr<WebSocketManager>& manager);
    // Empty once the manager is gone.
    boost::shared_ptr<WebSocketManager> getManager() const;

    void webSocketDidOpen(const WebSocketClient& socket) override;
    void didFailWithError(const WebSocketClient& socket, const std::string* error) override;
    void didReceiveMessage(const WebSocketClient& socket, const std::string& text) override;

private:
    boost::weak_ptr<WebSocketManager> weakManager;
};
