/*
 * Passes socket callbacks on to the manager, on the thread that delivers them. The manager owns
 * the socket and the socket owns this object, so the link back is weak; once the manager is gone,
 * events are dropped.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/WebSocketManagerIOSDelegate.h"

#include "Keldar/Server/WebSocketManager.h"
#include "Ostrum/Debug/Channel.h"

namespace {
const char* const kSocketDelegateChannel = "WebSocketManagerIOS";
}

void WebSocketManagerIOSDelegate::initWithManager(const boost::shared_ptr<WebSocketManager>& manager)
{
    weakManager = manager;
}

boost::shared_ptr<WebSocketManager> WebSocketManagerIOSDelegate::getManager() const
{
    // The result keeps the manager alive for the length of a call, and is empty once it has been
    // destroyed.
    return weakManager.lock();
}

void WebSocketManagerIOSDelegate::webSocketDidOpen(const WebSocketClient& socket)
{
    ZYR_DEBUG(kSocketDelegateChannel, "webSocketDidOpen:{0}", socket.description());
    if (const auto manager = getManager())
        manager->handleConnectionOpened();
}

void WebSocketManagerIOSDelegate::didFailWithError(const WebSocketClient&, const std::string* error)
{
    ZYR_DEBUG(kSocketDelegateChannel, "didFailWithError:{0}", error ? *error : std::string("(null)"));
    // Clean close and failure reach the core alike; the error text goes only to the debug log.
    if (const auto manager = getManager())
        manager->handleConnectionClosed();
}

void WebSocketManagerIOSDelegate::didReceiveMessage(const WebSocketClient&, const std::string& text)
{
    if (const auto manager = getManager())
        manager->handleMessage(text);
}
