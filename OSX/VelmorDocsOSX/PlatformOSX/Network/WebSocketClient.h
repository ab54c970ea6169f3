#pragma once
// WebSocketClient: one client web socket over TLS ("wss" URLs only), Boost.
// Beast's websocket::stream over ssl_stream<tcp_stream>, run on the I/O
// thread it is given (WebSocketIoThread, one per manager). open() resolves,
// connects, shakes hands over TLS (peer verification on, the server's chain
// judged by the server-trust decision, SNI for host names), then upgrades
// with the added request headers and no sub-protocol, and reads frames until
// the socket ends.
//
// Time limits: connecting and the TLS handshake together are bounded by the
// handshake time-out (tcp_stream's expires_after); the trust decision
// suspends that bound while it asks the user and sets it afresh after the
// answer. The upgrade and the open socket use Beast's suggested client
// time-outs; once open, pings keep an idle socket checked.
//
// Callbacks (opened, closed with an error text or none for a clean close,
// text message; binary frames are ignored) reach the delegate on the I/O
// thread, one at a time. setDelegate() may be called from any thread; once
// it has returned, the previous delegate gets no further callback. open()
// and close() may be called from any thread and return at once. No callback
// starts after close() (one already running may still end); an open socket
// is closed with a close frame, one still opening is abandoned, and a trust
// prompt holding its handshake is declined. Destroying the client closes it.

#include <chrono>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

class TrustChallengeContext;

// The thread and I/O context that run a manager's sockets. Destroying it
// stops the context (abandoning whatever is still running) and joins the
// thread; destroyed on that thread itself, it lets the thread end on its own.
class WebSocketIoThread {
public:
    WebSocketIoThread();
    ~WebSocketIoThread();
    WebSocketIoThread(const WebSocketIoThread&) = delete;
    WebSocketIoThread& operator=(const WebSocketIoThread&) = delete;

    struct Impl;
    const std::shared_ptr<Impl>& impl() const { return impl_; }

private:
    std::shared_ptr<Impl> impl_;
};

class WebSocketClient {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void webSocketDidOpen(const WebSocketClient& socket) = 0;
        // The error text, or null when the server closed the socket cleanly.
        virtual void didFailWithError(const WebSocketClient& socket, const std::string* error) = 0;
        virtual void didReceiveMessage(const WebSocketClient& socket, const std::string& text) = 0;
    };

    static constexpr std::chrono::seconds DefaultHandshakeTimeout{30};
    // The idle time after which an open socket counts as dead; a ping goes
    // out after half of it.
    static constexpr std::chrono::seconds IdleTimeout{300};

    // The client must not outlive the I/O thread (its owner destroys it
    // first); what is still running on the thread may.
    WebSocketClient(const std::shared_ptr<WebSocketIoThread>& ioThread, const std::string& url,
                    std::chrono::milliseconds handshakeTimeout = DefaultHandshakeTimeout);
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // The URL's host (an IPv6 literal without its brackets); empty for a
    // URL this client cannot open.
    const std::string& host() const;
    // "<WebSocketClient: <url>>".
    std::string description() const;

    // Before open(): one header of the upgrade request.
    void addHeader(const std::string& name, const std::string& value);
    // The server-trust decision's context for this socket's handshake; its
    // refusal reason becomes the failure text, and its open prompt is
    // declined by close().
    void setTrustContext(const boost::shared_ptr<TrustChallengeContext>& context);
    void setDelegate(std::shared_ptr<Delegate> delegate);

    void open();
    void close();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};
