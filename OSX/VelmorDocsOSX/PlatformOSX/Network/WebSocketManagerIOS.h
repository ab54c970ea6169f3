#pragma once
// WebSocketManagerIOS: the platform's side of a server's push channel. It
// opens and closes the actual socket (WebSocketClient, TLS with the same
// server-trust decision and saved certificate as the server's HTTP requests,
// the session cookie in the upgrade) and hands the socket's callbacks to the
// core through a WebSocketManagerIOSDelegate, which holds the manager
// weakly. The manager's sockets run on one I/O thread of its own, started
// with the first connect and joined on destruction.
//
// connect() replaces any socket it holds: the old one is detached from the
// core and closed before the new one opens, so only one session reaches the
// server. disconnect() detaches and closes the socket and tells the core the
// channel closed, without waiting for the I/O thread.
//
// Threads: connect() and disconnect() may be called from any thread (the
// session's, the reconnect on the worker pool); they guard the socket
// members and never call the core under that lock. Callbacks arrive on the
// I/O thread.

#include "Keldar/Server/WebSocketManager.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

class WebSocketClient;
class WebSocketIoThread;
class WebSocketManagerIOSDelegate;

class WebSocketManagerIOS : public WebSocketManager {
public:
    WebSocketManagerIOS(const boost::shared_ptr<Server>& server, const std::string& url);
    // Retries through the given scheduler; the socket's handshake (connect
    // and TLS) is bounded by the given time.
    WebSocketManagerIOS(const boost::shared_ptr<Server>& server, const std::string& url, Scheduler& scheduler,
                        std::chrono::milliseconds handshakeTimeout);
    ~WebSocketManagerIOS() override;

    // What WebSocketManager::create makes; named, so a test program that
    // defines its own create can still install this one.
    static boost::shared_ptr<WebSocketManager> make(const boost::shared_ptr<Server>& server, const std::string& url);

    void connect() override;
    void disconnect() override;

private:
    std::shared_ptr<WebSocketIoThread> ioThread();
    static void detachAndClose(std::shared_ptr<WebSocketClient> socket);

    const std::chrono::milliseconds handshakeTimeout_;

    std::mutex mutex_;
    std::shared_ptr<WebSocketIoThread> ioThread_;
    // Holds its delegate; the manager reaches it only through the socket.
    std::shared_ptr<WebSocketClient> webSocket;
};
