/*
 * Runs one TLS web socket as a chain of asynchronous steps on a dedicated I/O thread. Calls from
 * outside post work to that thread, where start() leads through onResolve(), onConnect(),
 * onTlsHandshake() and onUpgrade() into a loop of read() and onRead(). Pending steps hold a shared
 * pointer to Impl, so Impl can outlive the WebSocketClient that made it. State and stream belong
 * to the I/O thread; the closed flag is atomic, and callbackMutex guards delegate and owner,
 * because other threads change them. Headers and the trust context must be set before open().
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/WebSocketClient.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustChallengeContext.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;

const char* const kWebSocketClientChannel = "WebSocketManagerIOS";

using SocketStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// While valid is false only error counts; the other fields may hold pieces parsed before the URL
// was rejected.
struct ParsedUrl {
    bool valid = false;
    std::string error;
    std::string host;
    std::string port;
    std::string target;
    std::string hostHeader;
};

ParsedUrl parseSocketUrl(const std::string& url)
{
    ParsedUrl parsed;
    const std::string scheme = "wss://";
    if (url.compare(0, scheme.size(), scheme) != 0) {
        parsed.error = "Unsupported URL (only wss is opened): " + url;
        return parsed;
    }
    const std::size_t authorityStart = scheme.size();
    std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();
    const std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
    parsed.target = authorityEnd < url.size() ? url.substr(authorityEnd) : "/";
    if (parsed.target[0] != '/')
        parsed.target = "/" + parsed.target;
    // The fragment is not sent to the server. With no '#', find() returns npos and substr() keeps
    // the whole target.
    parsed.target = parsed.target.substr(0, parsed.target.find('#'));

    std::size_t portColon = std::string::npos;
    // An IPv6 literal contains colons itself, so the port colon is looked for only right after the
    // closing bracket.
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) {
            parsed.error = "Bad host in URL: " + url;
            return parsed;
        }
        parsed.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':')
            portColon = close + 1;
    } else {
        // Without a colon rfind() gives npos, and substr(0, npos) takes the whole authority as the
        // host.
        portColon = authority.rfind(':');
        parsed.host = authority.substr(0, portColon);
    }
    parsed.port = portColon == std::string::npos ? "443" : authority.substr(portColon + 1);
    if (parsed.host.empty() || parsed.port.empty()
        || parsed.port.find_first_not_of("0123456789") != std::string::npos) {
        parsed.error = "Bad host in URL: " + url;
        return parsed;
    }
    parsed.hostHeader = authority;
    parsed.valid = true;
    return parsed;
}

// Expects the host without brackets, as parseSocketUrl() leaves it: "::1" parses as an address,
// "[::1]" would not.
bool isAddressLiteral(const std::string& host)
{
    boost::system::error_code error;
    asio::ip::make_address(host, error);
    return !error;
}

} // namespace

// ---------------------------------------------------------------------------

struct WebSocketIoThread::Impl {
    asio::io_context io{1};
    // Keeps run() from returning while no socket has work pending; without it the thread would end
    // before the first open().
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread;
};

WebSocketIoThread::WebSocketIoThread()
    : impl_(std::make_shared<Impl>())
{
    // The thread holds the context too, so that it outlives run() even when
    // the owner lets go of it on this thread.
    std::shared_ptr<Impl> held = impl_;
    impl_->thread = std::thread([held] {
        // An exception from a handler leaves run() but does not stop the context, so run() can be
        // entered again and the other sockets on this thread go on. A normal return means the
        // context was stopped.
        for (;;) {
            try {
                held->io.run();
                return;
            } catch (...) {
                ZYR_LOG_EXCEPTION(kWebSocketClientChannel, "Unexpected error on the web socket thread");
            }
        }
    });
}

// stop() makes run() return without waiting for queued handlers. A thread cannot join itself, so
// when the last owner lets go inside a handler the thread is detached and finishes with its own
// hold on Impl.
WebSocketIoThread::~WebSocketIoThread()
{
    impl_->work.reset();
    impl_->io.stop();
    if (impl_->thread.get_id() == std::this_thread::get_id())
        impl_->thread.detach();
    else if (impl_->thread.joinable())
        impl_->thread.join();
}

// ---------------------------------------------------------------------------

struct WebSocketClient::Impl : std::enable_shared_from_this<WebSocketClient::Impl> {
    // Idle lasts until start() runs, Opening from the resolve to the end of the upgrade, and Open
    // while frames are read. Closing means our close is under way, and Ended is final.
    enum class State { Idle, Opening, Open, Closing, Ended };

    // parsed is built from the member url, because address has been moved from by then. This
    // relies on url being declared before parsed.
    Impl(asio::io_context& context, std::string address, std::chrono::milliseconds timeout)
        : io(context), url(std::move(address)), parsed(parseSocketUrl(url)), handshakeTimeout(timeout)
    {
    }

    // I/O thread.
    void start();
    void onResolve(const boost::system::error_code& error, const tcp::resolver::results_type& results);
    void onConnect(const boost::system::error_code& error);
    void onTlsHandshake(const boost::system::error_code& error);
    void onUpgrade(const boost::system::error_code& error);
    void read();
    void onRead(const boost::system::error_code& error);
    void closeNow();
    void fail(const boost::system::error_code& error);
    void failWith(const std::string* text);
    bool abandoned();
    void suspendHandshakeTimeout();
    void resumeHandshakeTimeout();

    template <class Call>
    void deliver(Call call)
    {
        // Recursive, so that a callback which calls setDelegate() or destroys the client on this
        // same thread takes the lock again instead of deadlocking. The conditions are checked
        // under the lock, so a delegate cleared by another thread is not called afterwards.
        std::lock_guard<std::recursive_mutex> lock(callbackMutex);
        if (!delegate || !owner || closed)
            return;
        // The socket goes on (or ends) as it would have.
        try {
            call(*delegate, *owner);
        } catch (...) {
            ZYR_LOG_EXCEPTION(kWebSocketClientChannel, "Unexpected error in a web socket callback");
        }
    }

    // Only a reference: the context has to outlive Impl's stream and resolver.
    asio::io_context& io;
    const std::string url;
    const ParsedUrl parsed;
    const std::chrono::milliseconds handshakeTimeout;

    // Set before open(), read on the I/O thread afterwards.
    std::vector<std::pair<std::string, std::string>> headers;
    boost::shared_ptr<TrustChallengeContext> trust;

    // I/O thread only. The TLS context outlives the stream made over it.
    asio::ssl::context tls{asio::ssl::context::tls_client};
    tcp::resolver resolver{io};
    std::optional<SocketStream> stream;
    beast::flat_buffer buffer;
    State state = State::Idle;
    // True while the trust decision has switched the handshake time limit off; pairs each resume
    // with a suspend.
    bool handshakeSuspended = false;

    // Set at once by close() on the caller's thread, whereas state changes only when the I/O
    // thread gets to it. Steps that finish in between see this flag through abandoned().
    std::atomic<bool> closed{false};
    // Held while a callback runs, so clearing the delegate waits for it.
    std::recursive_mutex callbackMutex;
    std::shared_ptr<Delegate> delegate;
    const WebSocketClient* owner = nullptr;
};

void WebSocketClient::Impl::start()
{
    if (abandoned())
        return;
    // A bad URL is reported here, on the I/O thread through the delegate, and not by open().
    if (!parsed.valid) {
        state = State::Ended;
        failWith(&parsed.error);
        return;
    }
    tls.set_verify_mode(asio::ssl::verify_peer);
    if (trust) {
        // Both run on this thread, inside the handshake, while no read or
        // write of the connection is pending.
        const std::weak_ptr<Impl> weakSelf = weak_from_this();
        trust->setWatchdog(
            [weakSelf] {
                if (const auto self = weakSelf.lock())
                    self->suspendHandshakeTimeout();
            },
            [weakSelf] {
                if (const auto self = weakSelf.lock())
                    self->resumeHandshakeTimeout();
            });
        installServerTrustDecision(tls.native_handle(), trust);
    }
    // Made after the context is set up: a TLS connection copies some of
    // the context's settings when it is made.
    stream.emplace(io, tls);
    // Set on the connection too, so peer verification is on whatever mode it took over from the
    // context.
    stream->next_layer().set_verify_mode(asio::ssl::verify_peer);
    state = State::Opening;
    const auto self = shared_from_this();
    resolver.async_resolve(parsed.host, parsed.port,
                           [self](const boost::system::error_code& error, const tcp::resolver::results_type& results) {
                               self->onResolve(error, results);
                           });
}

// Checked first when a step completes. Once close() has been called, the step's result no longer
// matters, not even its error, and the chain ends without a report.
bool WebSocketClient::Impl::abandoned()
{
    if (!closed)
        return false;
    state = State::Ended;
    return true;
}

void WebSocketClient::Impl::onResolve(const boost::system::error_code& error,
                                      const tcp::resolver::results_type& results)
{
    if (abandoned())
        return;
    if (error)
        return fail(error);
    beast::tcp_stream& tcpStream = beast::get_lowest_layer(*stream);
    // The time limit starts with the connect; the name lookup before it is not covered by this
    // timer.
    tcpStream.expires_after(handshakeTimeout);
    const auto self = shared_from_this();
    tcpStream.async_connect(results, [self](const boost::system::error_code& connectError, const tcp::endpoint&) {
        self->onConnect(connectError);
    });
}

void WebSocketClient::Impl::onConnect(const boost::system::error_code& error)
{
    if (abandoned())
        return;
    if (error)
        return fail(error);
    SSL* ssl = stream->next_layer().native_handle();
    // Server names only: an address literal is no host name (RFC 6066).
    if (!isAddressLiteral(parsed.host))
        SSL_set_tlsext_host_name(ssl, parsed.host.c_str());
    // The limit starts afresh for the TLS handshake: with the default of 30 seconds, a connect
    // that took 20 still leaves the full 30 here.
    beast::get_lowest_layer(*stream).expires_after(handshakeTimeout);
    const auto self = shared_from_this();
    stream->next_layer().async_handshake(asio::ssl::stream_base::client,
                                         [self](const boost::system::error_code& handshakeError) {
                                             self->onTlsHandshake(handshakeError);
                                         });
}

void WebSocketClient::Impl::suspendHandshakeTimeout()
{
    // Only a handshake in progress has this limit to lift; a second suspend in a row changes
    // nothing.
    if (state != State::Opening || !stream || handshakeSuspended)
        return;
    handshakeSuspended = true;
    beast::get_lowest_layer(*stream).expires_never();
}

void WebSocketClient::Impl::resumeHandshakeTimeout()
{
    // Without a suspend before it this does nothing, so a stray call cannot put the limit back on
    // a stream that has moved on.
    if (!handshakeSuspended || state != State::Opening)
        return;
    handshakeSuspended = false;
    beast::get_lowest_layer(*stream).expires_after(handshakeTimeout);
}

void WebSocketClient::Impl::onTlsHandshake(const boost::system::error_code& error)
{
    // Cleared on every outcome, so a late resume cannot restart the TCP stream's timer once the
    // handshake is over.
    handshakeSuspended = false;
    if (abandoned())
        return;
    if (error)
        return fail(error);
    // From here on the web socket's own time-outs apply.
    beast::get_lowest_layer(*stream).expires_never();
    stream->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    // The decorator owns this copy, so it does not depend on how long Impl's list lives. set()
    // replaces a field of the same name, so of two equal header names the later one is sent. The
    // option has to be in place before async_handshake() builds the request.
    const auto extra = headers;
    stream->set_option(websocket::stream_base::decorator([extra](websocket::request_type& request) {
        for (const auto& [name, value] : extra)
            request.set(name, value);
    }));
    const auto self = shared_from_this();
    stream->async_handshake(parsed.hostHeader, parsed.target,
                            [self](const boost::system::error_code& upgradeError) { self->onUpgrade(upgradeError); });
}

void WebSocketClient::Impl::onUpgrade(const boost::system::error_code& error)
{
    if (abandoned())
        return;
    if (error)
        return fail(error);
    state = State::Open;
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
    // The suggested client settings have no idle limit. With this one, a peer that vanishes
    // without closing makes the pending read fail, and onRead() reports it.
    timeouts.idle_timeout = IdleTimeout;
    timeouts.keep_alive_pings = true;
    stream->set_option(timeouts);
    deliver([](Delegate& delegate, const WebSocketClient& socket) { delegate.webSocketDidOpen(socket); });
    read();
}

// One read is pending at a time: the next begins only after onRead() has dealt with the last one.
void WebSocketClient::Impl::read()
{
    if (state != State::Open)
        return;
    const auto self = shared_from_this();
    stream->async_read(buffer, [self](const boost::system::error_code& error, std::size_t) { self->onRead(error); });
}

void WebSocketClient::Impl::onRead(const boost::system::error_code& error)
{
    // Tested before the error, because the read that our own close brings to an end is expected
    // and must not be reported as a failure.
    if (state == State::Closing || abandoned()) {
        state = State::Ended;
        return;
    }
    if (error == websocket::error::closed) {
        state = State::Ended;
        return failWith(nullptr);
    }
    if (error)
        return fail(error);
    if (stream->got_text()) {
        const std::string text = beast::buffers_to_string(buffer.data());
        deliver([&text](Delegate& delegate, const WebSocketClient& socket) {
            delegate.didReceiveMessage(socket, text);
        });
    }
    // Binary messages are dropped here too. Without this the next read would append to the old
    // bytes and deliver both messages as one.
    buffer.consume(buffer.size());
    read();
}

// Ends the socket and builds the text for the delegate, such as: Error Domain=system Code=61
// "Connection refused". A refusal reason from the trust context replaces only the quoted part;
// domain and code stay those of the failed operation.
void WebSocketClient::Impl::fail(const boost::system::error_code& error)
{
    state = State::Ended;
    std::string reason = trust ? trust->refusalReason() : std::string();
    if (reason.empty())
        reason = error.message();
    const std::string text = fmt::format("Error Domain={0} Code={1} \"{2}\"", error.category().name(), error.value(),
                                         reason);
    failWith(&text);
}

// The text is used only during the call, so a pointer to the caller's local string is enough. Null
// stands for a clean close by the server.
void WebSocketClient::Impl::failWith(const std::string* text)
{
    deliver([text](Delegate& delegate, const WebSocketClient& socket) { delegate.didFailWithError(socket, text); });
}

// Runs only after closed is set, so the handlers it interrupts stay silent. In Idle, Closing and
// Ended there is nothing left to shut.
void WebSocketClient::Impl::closeNow()
{
    switch (state) {
    case State::Open: {
        state = State::Closing;
        const auto self = shared_from_this();
        stream->async_close(websocket::close_code::normal,
                            [self](const boost::system::error_code&) { self->state = State::Ended; });
        break;
    }
    case State::Opening: {
        // Whatever step is pending ends with an error, which is not
        // reported any more.
        state = State::Ended;
        resolver.cancel();
        beast::get_lowest_layer(*stream).close();
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------

WebSocketClient::WebSocketClient(const std::shared_ptr<WebSocketIoThread>& ioThread, const std::string& url,
                                 std::chrono::milliseconds handshakeTimeout)
    : impl_(std::make_shared<Impl>(ioThread->impl()->io, url, handshakeTimeout))
{
    impl_->owner = this;
}

// Taking the lock waits for a callback running on the I/O thread, which may still be using this
// object as owner. Afterwards Impl can finish the close without it.
WebSocketClient::~WebSocketClient()
{
    {
        std::lock_guard<std::recursive_mutex> lock(impl_->callbackMutex);
        impl_->owner = nullptr;
        impl_->delegate.reset();
    }
    close();
}

// Needs no lock: parsed is const and complete once the constructor returns.
const std::string& WebSocketClient::host() const
{
    return impl_->parsed.host;
}

std::string WebSocketClient::description() const
{
    return "<WebSocketClient: " + impl_->url + ">";
}

void WebSocketClient::addHeader(const std::string& name, const std::string& value)
{
    impl_->headers.emplace_back(name, value);
}

void WebSocketClient::setTrustContext(const boost::shared_ptr<TrustChallengeContext>& context)
{
    impl_->trust = context;
}

void WebSocketClient::setDelegate(std::shared_ptr<Delegate> delegate)
{
    // Declared before the lock and so destroyed after it: the old delegate is released with the
    // mutex free.
    std::shared_ptr<Delegate> previous;
    std::lock_guard<std::recursive_mutex> lock(impl_->callbackMutex);
    previous.swap(impl_->delegate);
    impl_->delegate = std::move(delegate);
}

void WebSocketClient::open()
{
    // The posted handler shares Impl, so the client may be destroyed before start() runs; start()
    // then finds closed set and stops.
    const auto impl = impl_;
    asio::post(impl->io, [impl] { impl->start(); });
}

void WebSocketClient::close()
{
    // Only the first call does the work, so the destructor may call close() again after an
    // explicit one.
    if (impl_->closed.exchange(true))
        return;
    // A handshake held by a prompt fails at once; the I/O thread is free
    // again for the close.
    if (impl_->trust)
        impl_->trust->declineOpenPrompt();
    const auto impl = impl_;
    asio::post(impl->io, [impl] { impl->closeNow(); });
}
