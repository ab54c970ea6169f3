/*
 * Connects the core's notion of a push channel to an actual web socket. connect() builds a fully
 * configured client, swaps it into webSocket, shuts the one it replaced and then opens the new
 * one. disconnect() and the destructor take the client out in the same way. The mutex covers only
 * the two member pointers: sockets are closed and the core is called after it is released.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/WebSocketManagerIOS.h"

#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Server/AuthToken.h"
#include "Keldar/Server/Server.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustChallengeContext.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/WebSocketClient.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/WebSocketManagerIOSDelegate.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Task/Scheduler.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/make_shared.hpp>

#include <utility>

namespace {

const char* const kWebSocketManagerIOSChannel = "WebSocketManagerIOS";

} // namespace

WebSocketManagerIOS::WebSocketManagerIOS(const boost::shared_ptr<Server>& server, const std::string& url)
    : WebSocketManager(server, url), handshakeTimeout_(WebSocketClient::DefaultHandshakeTimeout)
{
}

WebSocketManagerIOS::WebSocketManagerIOS(const boost::shared_ptr<Server>& server, const std::string& url,
                                         Scheduler& scheduler, std::chrono::milliseconds handshakeTimeout)
    : WebSocketManager(server, url, scheduler), handshakeTimeout_(handshakeTimeout)
{
}

boost::shared_ptr<WebSocketManager> WebSocketManagerIOS::make(const boost::shared_ptr<Server>& server,
                                                              const std::string& url)
{
    return boost::make_shared<WebSocketManagerIOS>(server, url);
}

WebSocketManagerIOS::~WebSocketManagerIOS()
{
    // Both are moved out under the lock and dealt with outside it. The socket must go first,
    // because its close is posted to the context that the thread runs.
    std::shared_ptr<WebSocketClient> socket;
    std::shared_ptr<WebSocketIoThread> thread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        socket.swap(webSocket);
        thread.swap(ioThread_);
    }
    if (socket)
        ZYR_ERROR(kWebSocketManagerIOSChannel, "Tried to destroy WebSocketManagerIOS while {0} was still connected",
                  socket->description());
    detachAndClose(std::move(socket));
    // Stops the thread, abandoning what the socket still had to do.
    thread.reset();
}

std::shared_ptr<WebSocketIoThread> WebSocketManagerIOS::ioThread()
{
    // Makes the thread on first use, under the lock so that concurrent connects share one. The
    // mutex is not recursive, so callers must not hold it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ioThread_)
        ioThread_ = std::make_shared<WebSocketIoThread>();
    return ioThread_;
}

// Accepts null, as on a first connect. Call it without mutex_: setDelegate() can wait for a
// running callback, and one that needed the mutex would then deadlock.
void WebSocketManagerIOS::detachAndClose(std::shared_ptr<WebSocketClient> socket)
{
    if (!socket)
        return;
    // Once the receiver is cleared no callback of this socket reaches the
    // core; close() also declines a trust prompt that holds its handshake.
    socket->setDelegate(nullptr);
    socket->close();
}

void WebSocketManagerIOS::connect()
{
    WebSocketManager::connect();
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        std::string current = "(null)";
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (webSocket)
                current = webSocket->description();
        }
        ZYR_ERROR(kWebSocketManagerIOSChannel, "tryConnect on a null server {0}", current);
        return;
    }
    const std::string url = boost::algorithm::replace_all_copy(getUrl(), "https://", "wss://");
    const std::string cookie = "JSESSIONID=" + server->getMiddlewareTokenController()->getToken()->getSessionID();

    auto socket = std::make_shared<WebSocketClient>(ioThread(), url, handshakeTimeout_);
    socket->addHeader("Cookie", cookie);
    auto delegate = std::make_shared<WebSocketManagerIOSDelegate>();
    // shared_from_this() requires that a shared pointer already owns the manager, so connect()
    // cannot be used from a constructor.
    delegate->initWithManager(shared_from_this());
    socket->setDelegate(delegate);
    socket->setTrustContext(boost::make_shared<TrustChallengeContext>(server, socket->host(), socket->description()));

    // Starts as the new socket; after the swap webSocket holds the new one and previous the old
    // one, or null.
    std::shared_ptr<WebSocketClient> previous = socket;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        previous.swap(webSocket);
    }
    // The old session ends before the new one begins (its close is queued
    // on the same thread first).
    detachAndClose(std::move(previous));
    socket->open();
}

void WebSocketManagerIOS::disconnect()
{
    WebSocketManager::disconnect();
    std::shared_ptr<WebSocketClient> socket;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        socket.swap(webSocket);
    }
    detachAndClose(std::move(socket));
    // Called directly, since the detached socket can no longer report its end. It also runs when
    // there was no socket.
    handleConnectionClosed();
}
