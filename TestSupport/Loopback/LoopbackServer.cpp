#include "TestSupport/Loopback/LoopbackServer.h"

#include "TestSupport/Loopback/LoopbackWebSocketSession.h"
#include "TestSupport/Loopback/TestCertificates.h"

// Asio's coroutine support of Boost 1.74 uses std::exchange without
// including <utility> itself.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <strings.h>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

namespace VelmorTest {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::awaitable;
using asio::ip::tcp;
using asio::use_awaitable;

namespace {

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 410: return "Gone";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

constexpr std::size_t kDefaultPiece = 64 * 1024;

struct Route {
    Handler handler;
    RouteOptions options;
};

std::unique_ptr<asio::ssl::context> makeServerContext(const TestCertificates::Leaf& leaf)
{
    auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2
                         | asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1
                         | asio::ssl::context::no_tlsv1_1);
    context->use_certificate_chain(asio::buffer(leaf.certPem));
    context->use_private_key(asio::buffer(leaf.keyPem), asio::ssl::context::pem);
    return context;
}

} // namespace

bool RecordedRequest::hasHeader(const std::string& name) const
{
    return header(name).has_value();
}

std::optional<std::string> RecordedRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return std::nullopt;
}

Reply Reply::text(int status, std::string body, HeaderList headers)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers = std::move(headers);
    return reply;
}

std::string LoopbackServer::patternBytes(std::uint64_t offset, std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((offset + i) % 251);
    return bytes;
}

struct LoopbackServer::Impl {
    explicit Impl(const boost::filesystem::path& scratch, Options options);
    ~Impl();

    awaitable<void> acceptLoop();
    awaitable<void> recordingLoop();
    awaitable<void> session(tcp::socket socket);
    // `lastWrite` runs once, just before the reply's last bytes are handed
    // to the socket.
    awaitable<bool> writeReply(asio::ssl::stream<tcp::socket>& stream, const Reply& reply, bool keepAlive,
                               const std::function<void()>& lastWrite);
    awaitable<void> waitUntilStopped();
    void stopInLoop();
    // On the I/O thread: closes the open connections, or only those waiting
    // for their next request.
    void closeConnectionsInLoop(bool idleOnly);
    // Under mutex: connections of the earlier certificate close when idle
    // now (soon: the I/O thread may be held by a test), or at the latest
    // when their next request arrives, unanswered, as after a restart.
    void certificateChanged();
    // Runs the function on the I/O thread and waits for it.
    void runInLoop(const std::function<void()>& function);
    // The TLS context of the kind selected now (a connection keeps it), and
    // the certificate generation it belongs to.
    asio::ssl::context& contextForNewConnection(std::uint64_t& generation);

    TestCertificates certificates;
    // One context per fixed kind; every chosen-subject context stays alive
    // with the server, since connections may still use an earlier one.
    std::map<CertificateKind, std::unique_ptr<asio::ssl::context>> contexts;
    std::vector<std::unique_ptr<asio::ssl::context>> chosenContexts;
    std::string chosenLeafPem;
    std::string pattern; // 64 KiB + 251 bytes of the pattern, sliced by offset

    // The open connections (I/O thread only); outlives io, whose pending
    // sessions unregister when it is destroyed.
    struct OpenConnection {
        tcp::socket* socket = nullptr;
        bool idle = false; // replied, and its next request has not begun
    };
    std::map<std::uint64_t, OpenConnection> connections;
    std::uint64_t nextConnection = 0;

    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    tcp::acceptor recordingAcceptor{io};
    // While the listener is stopped, a socket bound to its port and not
    // listening: connections are still refused, and no other process on the
    // machine can take the port and answer in our place.
    tcp::socket portHolder{io};
    asio::steady_timer lifetime{io};
    unsigned short port = 0;
    unsigned short recordingPort = 0;

    mutable std::mutex mutex;
    std::map<std::pair<std::string, std::string>, Route> routes;
    std::vector<RecordedRequest> recorded;
    const bool keepRecords;

    CertificateKind certificateKind = CertificateKind::TestRoot; // guarded by mutex
    std::optional<std::chrono::milliseconds> closeIdleAfter;   // guarded by mutex
    // Bumped when the certificate changes or the listener stops: a
    // connection of an earlier generation serves no further request.
    std::uint64_t connectionGeneration = 0;                    // guarded by mutex
    std::atomic<int> accepted{0};
    std::atomic<int> openConnections{0};
    std::atomic<int> handshakes{0};
    std::atomic<int> requestLines{0};
    std::atomic<int> recordingConnections{0};
    // Replies being written now, and the most at one time (I/O thread).
    std::atomic<int> replying{0};
    std::atomic<int> mostReplying{0};
    std::thread thread;
};

LoopbackServer::Impl::Impl(const boost::filesystem::path& scratch, Options options)
    : certificates(scratch)
    , pattern(patternBytes(0, kDefaultPiece + 251))
    , keepRecords(options.keepRecords)
{
    for (CertificateKind kind :
         {CertificateKind::TestRoot, CertificateKind::TestRootOther, CertificateKind::UnknownCa, CertificateKind::Ca1,
          CertificateKind::Ca1Other, CertificateKind::SelfSigned, CertificateKind::SelfSignedOther,
          CertificateKind::FilesInvalid, CertificateKind::CorruptedSignature})
        contexts[kind] = makeServerContext(certificates.leaf(kind));

    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    port = acceptor.local_endpoint().port();

    lifetime.expires_after(options.lifetime);
    lifetime.async_wait([this](const boost::system::error_code& error) {
        if (!error)
            stopInLoop();
    });
    asio::co_spawn(io, acceptLoop(), asio::detached);
    thread = std::thread([this] {
        try {
            io.run();
        } catch (...) {
        }
    });
}

LoopbackServer::Impl::~Impl()
{
    asio::post(io, [this] { stopInLoop(); });
    io.stop();
    if (thread.joinable())
        thread.join();
}

void LoopbackServer::Impl::certificateChanged()
{
    ++connectionGeneration;
    asio::post(io, [this] { closeConnectionsInLoop(true); });
}

asio::ssl::context& LoopbackServer::Impl::contextForNewConnection(std::uint64_t& generation)
{
    std::lock_guard<std::mutex> lock(mutex);
    generation = connectionGeneration;
    if (certificateKind == CertificateKind::ChosenSubject && !chosenContexts.empty())
        return *chosenContexts.back();
    const auto found = contexts.find(certificateKind);
    return found != contexts.end() ? *found->second : *contexts.at(CertificateKind::TestRoot);
}

void LoopbackServer::Impl::closeConnectionsInLoop(bool idleOnly)
{
    for (auto& [id, connection] : connections) {
        boost::system::error_code ignored;
        if (!idleOnly || connection.idle)
            connection.socket->close(ignored);
    }
}

void LoopbackServer::Impl::runInLoop(const std::function<void()>& function)
{
    std::promise<void> done;
    auto result = done.get_future();
    asio::post(io, [&function, &done] {
        try {
            function();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    result.get();
}

void LoopbackServer::Impl::stopInLoop()
{
    boost::system::error_code ignored;
    acceptor.close(ignored);
    recordingAcceptor.close(ignored);
    portHolder.close(ignored);
    io.stop();
}

awaitable<void> LoopbackServer::Impl::acceptLoop()
{
    for (;;) {
        boost::system::error_code error;
        tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(use_awaitable, error));
        if (error)
            co_return;
        ++accepted;
        // As a real server does: a reply's head written behind the session
        // tickets would otherwise wait for the client's delayed ACK (~40 ms).
        socket.set_option(tcp::no_delay(true), error);
        asio::co_spawn(io, session(std::move(socket)), asio::detached);
    }
}

awaitable<void> LoopbackServer::Impl::recordingLoop()
{
    for (;;) {
        boost::system::error_code error;
        tcp::socket socket = co_await recordingAcceptor.async_accept(asio::redirect_error(use_awaitable, error));
        if (error)
            co_return;
        ++recordingConnections;
        socket.close(error);
    }
}

awaitable<void> LoopbackServer::Impl::waitUntilStopped()
{
    asio::steady_timer timer(io, std::chrono::hours(24));
    boost::system::error_code ignored;
    co_await timer.async_wait(asio::redirect_error(use_awaitable, ignored));
}

// Boost.Asio's awaitable frame pairs its operator new with a sized operator
// delete, which GCC 12 at -O2 takes for a mismatched pair once both are
// inlined into this coroutine's frame code (GCC bug 109224): silenced for
// this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
awaitable<void> LoopbackServer::Impl::session(tcp::socket socket)
{
    boost::system::error_code error;
    std::uint64_t generation = 0;
    asio::ssl::stream<tcp::socket> stream(std::move(socket), contextForNewConnection(generation));
    const std::uint64_t connectionId = nextConnection++;
    connections[connectionId].socket = &stream.next_layer();
    ++openConnections;
    struct Unregister {
        Impl& impl;
        std::uint64_t id;
        ~Unregister()
        {
            impl.connections.erase(id);
            --impl.openConnections;
        }
    } unregister{*this, connectionId};
    // Closes the connection when it stays idle too long after a reply; the
    // flag stops a wait that expired just as the next request arrived.
    asio::steady_timer idleTimer(io);
    const auto waitingForRequest = std::make_shared<bool>(false);
    bool replied = false;
    ++handshakes;
    co_await stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(use_awaitable, error));
    if (error)
        co_return;

    boost::beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::buffer_body> parser;
        parser.body_limit(std::uint64_t(1) << 40);
        co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(use_awaitable, error));
        idleTimer.cancel();
        *waitingForRequest = false;
        connections[connectionId].idle = false;
        if (error)
            co_return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (replied && generation != connectionGeneration) {
                stream.next_layer().close(error);
                co_return;
            }
        }
        ++requestLines;

        RecordedRequest request;
        if (const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name))
            request.serverName = name;
        const auto& head = parser.get();
        request.method = std::string(head.method_string());
        request.target = std::string(head.target());
        for (const auto& field : head)
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        const std::string path = request.target.substr(0, request.target.find('?'));

        Route route;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto found = routes.find({request.method, path});
            if (found == routes.end()) {
                // The longest prefix route ("/some/path/*") that covers the path.
                std::size_t longest = 0;
                for (auto it = routes.begin(); it != routes.end(); ++it) {
                    const std::string& key = it->first.second;
                    if (it->first.first != request.method || key.empty() || key.back() != '*')
                        continue;
                    const std::size_t length = key.size() - 1;
                    if (length >= longest && path.compare(0, length, key, 0, length) == 0) {
                        longest = length;
                        found = it;
                    }
                }
            }
            if (found != routes.end())
                route = found->second;
        }
        if (route.options.beforeBody)
            route.options.beforeBody(request);

        std::vector<char> piece(kDefaultPiece);
        bool complete = true;
        while (!parser.is_done()) {
            parser.get().body().data = piece.data();
            parser.get().body().size = piece.size();
            co_await http::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, error));
            if (error == http::error::need_buffer)
                error = {};
            const std::size_t got = piece.size() - parser.get().body().size;
            request.bodyBytes += got;
            if (route.options.keepBody)
                request.body.append(piece.data(), got);
            if (error) {
                complete = false;
                break;
            }
            if (route.options.dropAfterBodyBytes && request.bodyBytes >= *route.options.dropAfterBodyBytes
                && !parser.is_done()) {
                stream.next_layer().close(error);
                complete = false;
                break;
            }
        }
        request.complete = complete;
        const bool keepAlive = parser.get().keep_alive();
        if (keepRecords) {
            std::lock_guard<std::mutex> lock(mutex);
            recorded.push_back(request);
        }
        if (!complete)
            co_return;

        Reply reply = route.handler ? route.handler(request) : Reply::text(404, "Not Found");
        while (reply.held) {
            const std::shared_ptr<const Reply::Hold> hold = reply.held;
            asio::steady_timer poll(io);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (!hold->until() && std::chrono::steady_clock::now() < giveUp) {
                poll.expires_after(std::chrono::milliseconds(5));
                co_await poll.async_wait(asio::redirect_error(use_awaitable, error));
            }
            reply = hold->then();
        }
        if (route.options.webSocket && reply.status == 101) {
            co_await serveLoopbackWebSocket(route.options.webSocket, std::move(stream),
                                            http::request<http::empty_body>(std::move(parser.get().base())));
            co_return;
        }
        // A reply counts until its last bytes are handed over, not until the
        // I/O thread hears the write ended: on a loaded machine the client
        // may have read them, and sent its next request, before that.
        mostReplying = std::max(mostReplying.load(), ++replying);
        bool counted = true;
        const auto uncount = [&] {
            if (std::exchange(counted, false))
                --replying;
        };
        const bool goOn = co_await writeReply(stream, reply, keepAlive, uncount);
        uncount();
        if (!goOn)
            co_return;
        replied = true;
        connections[connectionId].idle = buffer.size() == 0;
        std::optional<std::chrono::milliseconds> idleLimit;
        {
            std::lock_guard<std::mutex> lock(mutex);
            idleLimit = closeIdleAfter;
        }
        if (idleLimit) {
            idleTimer.expires_after(*idleLimit);
            *waitingForRequest = true;
            tcp::socket& raw = stream.next_layer();
            idleTimer.async_wait([&raw, waitingForRequest](const boost::system::error_code& waited) {
                boost::system::error_code ignored;
                if (!waited && *waitingForRequest)
                    raw.close(ignored);
            });
        }
    }
}
#pragma GCC diagnostic pop

awaitable<bool> LoopbackServer::Impl::writeReply(asio::ssl::stream<tcp::socket>& stream, const Reply& reply,
                                                 bool keepAlive, const std::function<void()>& lastWrite)
{
    if (reply.neverAnswer) {
        co_await waitUntilStopped();
        co_return false;
    }
    if (reply.closeWithoutAnswer) {
        boost::system::error_code ignored;
        stream.next_layer().close(ignored);
        co_return false;
    }
    const std::uint64_t total = reply.generatedSize ? reply.generatedSize : reply.body.size();
    std::string head;
    for (const auto& [status, headers] : reply.informational) {
        head += "HTTP/1.1 " + std::to_string(status) + " Informational\r\n";
        for (const auto& [name, value] : headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
    }
    head += "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    if (reply.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + std::to_string(reply.announcedLength.value_or(total)) + "\r\n";
    head += "\r\n";

    boost::system::error_code error;
    if (total == 0 && !reply.chunked)
        lastWrite();
    co_await asio::async_write(stream, asio::buffer(head), asio::redirect_error(use_awaitable, error));
    if (error)
        co_return false;

    const std::size_t pieceSize = reply.pieceSize ? reply.pieceSize : kDefaultPiece;
    std::uint64_t sent = 0;
    asio::steady_timer timer(io);
    while (sent < total) {
        if (sent > 0 && reply.pause.count() > 0) {
            timer.expires_after(reply.pause);
            co_await timer.async_wait(asio::redirect_error(use_awaitable, error));
        }
        std::uint64_t size = std::min<std::uint64_t>(pieceSize, total - sent);
        if (reply.closeAfter)
            size = std::min(size, *reply.closeAfter - std::min(sent, *reply.closeAfter));
        if (reply.stallAfter)
            size = std::min(size, *reply.stallAfter - std::min(sent, *reply.stallAfter));
        std::string bytes;
        if (reply.generatedSize) {
            std::size_t start = static_cast<std::size_t>(sent % 251);
            if (size + start <= pattern.size())
                bytes.assign(pattern, start, static_cast<std::size_t>(size));
            else
                bytes = patternBytes(sent, static_cast<std::size_t>(size));
        } else {
            bytes = reply.body.substr(static_cast<std::size_t>(sent), static_cast<std::size_t>(size));
        }
        if (reply.chunked && size > 0) {
            char prefix[32];
            std::snprintf(prefix, sizeof prefix, "%zx\r\n", static_cast<std::size_t>(size));
            bytes = prefix + bytes + "\r\n";
        }
        if (!bytes.empty()) {
            if (!reply.chunked && sent + size >= total)
                lastWrite();
            co_await asio::async_write(stream, asio::buffer(bytes), asio::redirect_error(use_awaitable, error));
            if (error)
                co_return false;
        }
        sent += size;
        if (reply.closeAfter && sent >= *reply.closeAfter) {
            // An abrupt end: no close_notify, no last chunk.
            stream.next_layer().close(error);
            co_return false;
        }
        if (reply.stallAfter && sent >= *reply.stallAfter) {
            co_await waitUntilStopped();
            co_return false;
        }
    }
    if (reply.chunked) {
        lastWrite();
        co_await asio::async_write(stream, asio::buffer(std::string("0\r\n\r\n")),
                                   asio::redirect_error(use_awaitable, error));
        if (error)
            co_return false;
    }
    co_return keepAlive;
}

LoopbackServer::LoopbackServer(const boost::filesystem::path& scratchFolder)
    : LoopbackServer(scratchFolder, Options())
{
}

LoopbackServer::LoopbackServer(const boost::filesystem::path& scratchFolder, Options options)
    : impl_(std::make_unique<Impl>(scratchFolder, options))
{
}

LoopbackServer::~LoopbackServer() = default;

unsigned short LoopbackServer::port() const
{
    return impl_->port;
}

std::string LoopbackServer::url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(impl_->port) + path;
}

const boost::filesystem::path& LoopbackServer::anchorFile() const
{
    return impl_->certificates.rootPemFile();
}

void LoopbackServer::route(const std::string& method, const std::string& path, Handler handler,
                           RouteOptions options)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->routes[{method, path}] = Route{std::move(handler), std::move(options)};
}

void LoopbackServer::reply(const std::string& method, const std::string& path, Reply reply, RouteOptions options)
{
    route(method, path, [reply](const RecordedRequest&) { return reply; }, std::move(options));
}

void LoopbackServer::setWrongCertificate(bool wrong)
{
    setCertificateKind(wrong ? CertificateKind::UnknownCa : CertificateKind::TestRoot);
}

void LoopbackServer::setCertificateKind(CertificateKind kind)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->certificateKind = kind;
    impl_->certificateChanged();
}

void LoopbackServer::restart(CertificateKind kind)
{
    stopListening();
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->certificateKind = kind;
        ++impl_->connectionGeneration;
    }
    impl_->runInLoop([this] { impl_->closeConnectionsInLoop(false); });
    resumeListening();
}

void LoopbackServer::setCloseIdleAfter(std::optional<std::chrono::milliseconds> idle)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->closeIdleAfter = idle;
}

int LoopbackServer::connectionsAccepted() const
{
    return impl_->accepted;
}

CertificateKind LoopbackServer::certificateKind() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->certificateKind;
}

void LoopbackServer::setChosenSubject(const std::vector<SubjectEntry>& subject)
{
    const TestCertificates::Leaf leaf = impl_->certificates.makeLeafWithSubject(subject);
    auto context = makeServerContext(leaf);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->chosenContexts.push_back(std::move(context));
    impl_->chosenLeafPem = leaf.certPem;
    impl_->certificateKind = CertificateKind::ChosenSubject;
    impl_->certificateChanged();
}

std::string LoopbackServer::leafCertificatePem(CertificateKind kind) const
{
    if (kind == CertificateKind::ChosenSubject) {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        return impl_->chosenLeafPem;
    }
    return impl_->certificates.leaf(kind).certPem;
}

boost::filesystem::path LoopbackServer::writeCa1Der(const boost::filesystem::path& resourceFolder) const
{
    const boost::filesystem::path file = resourceFolder / "ca1.der";
    std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
    out << impl_->certificates.ca1CertDer();
    if (!out.flush())
        throw std::runtime_error("Could not write " + file.string());
    return file;
}

std::vector<RecordedRequest> LoopbackServer::requests() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->recorded;
}

int LoopbackServer::connectionsOpen() const
{
    return impl_->openConnections;
}

int LoopbackServer::handshakes() const
{
    return impl_->handshakes;
}

int LoopbackServer::requestLines() const
{
    return impl_->requestLines;
}

int LoopbackServer::mostRepliesAtOnce() const
{
    return impl_->mostReplying;
}

unsigned short LoopbackServer::startRecordingListener()
{
    std::promise<unsigned short> started;
    auto result = started.get_future();
    asio::post(impl_->io, [this, &started] {
        Impl& impl = *impl_;
        if (!impl.recordingAcceptor.is_open()) {
            const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
            impl.recordingAcceptor.open(endpoint.protocol());
            impl.recordingAcceptor.bind(endpoint);
            impl.recordingAcceptor.listen();
            impl.recordingPort = impl.recordingAcceptor.local_endpoint().port();
            asio::co_spawn(impl.io, impl.recordingLoop(), asio::detached);
        }
        started.set_value(impl.recordingPort);
    });
    return result.get();
}

int LoopbackServer::recordingListenerConnections() const
{
    return impl_->recordingConnections;
}

void LoopbackServer::stopListening()
{
    std::promise<void> stopped;
    auto result = stopped.get_future();
    {
        // A server that is down answers nothing more on the connections it
        // had; one in the middle of a request still finishes it.
        std::lock_guard<std::mutex> lock(impl_->mutex);
        ++impl_->connectionGeneration;
    }
    asio::post(impl_->io, [this, &stopped] {
        Impl& impl = *impl_;
        boost::system::error_code ignored;
        impl.acceptor.close(ignored);
        impl.closeConnectionsInLoop(true);
        if (!impl.portHolder.is_open()) {
            const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), impl.port);
            boost::system::error_code error;
            impl.portHolder.open(endpoint.protocol(), error);
            if (!error)
                impl.portHolder.set_option(tcp::socket::reuse_address(true), error);
            if (!error)
                impl.portHolder.bind(endpoint, error);
            if (error)
                impl.portHolder.close(ignored);
        }
        stopped.set_value();
    });
    result.get();
}

void LoopbackServer::resumeListening()
{
    std::promise<void> resumed;
    auto result = resumed.get_future();
    asio::post(impl_->io, [this, &resumed] {
        Impl& impl = *impl_;
        try {
            if (!impl.acceptor.is_open()) {
                boost::system::error_code ignored;
                impl.portHolder.close(ignored);
                const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), impl.port);
                impl.acceptor.open(endpoint.protocol());
                impl.acceptor.set_option(tcp::acceptor::reuse_address(true));
                impl.acceptor.bind(endpoint);
                impl.acceptor.listen();
                asio::co_spawn(impl.io, impl.acceptLoop(), asio::detached);
            }
            resumed.set_value();
        } catch (...) {
            resumed.set_exception(std::current_exception());
        }
    });
    result.get();
}

} // namespace VelmorTest
