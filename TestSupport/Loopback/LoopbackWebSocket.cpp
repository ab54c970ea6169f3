#include "TestSupport/Loopback/LoopbackWebSocket.h"

#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/LoopbackWebSocketSession.h"

// Asio's coroutine support of Boost 1.74 uses std::exchange without
// including <utility> itself.
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <mutex>

namespace VelmorTest {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;

namespace {

// One accepted session: its stream and the frames still to send, written
// one at a time on the server's I/O thread beside the session's reads.
struct LoopbackWebSocketPeer : std::enable_shared_from_this<LoopbackWebSocketPeer> {
    enum class Kind { Text, Binary, Close };
    struct Frame {
        Kind kind;
        std::string data;
    };

    explicit LoopbackWebSocketPeer(asio::ssl::stream<asio::ip::tcp::socket> stream) : ws(std::move(stream)) {}

    void send(Frame frame)
    {
        outbox.push_back(std::move(frame));
        if (!writing)
            writeNext();
    }

    void writeNext()
    {
        writing = !outbox.empty();
        if (!writing)
            return;
        const auto self = shared_from_this();
        Frame& frame = outbox.front();
        if (frame.kind == Kind::Close) {
            ws.async_close(websocket::close_code::normal, [self](const boost::system::error_code&) {
                self->outbox.clear();
                self->writing = false;
            });
            return;
        }
        ws.text(frame.kind == Kind::Text);
        ws.async_write(asio::buffer(frame.data), [self](const boost::system::error_code& error, std::size_t) {
            self->outbox.pop_front();
            if (error) {
                self->outbox.clear();
                self->writing = false;
                return;
            }
            self->writeNext();
        });
    }

    websocket::stream<asio::ssl::stream<asio::ip::tcp::socket>> ws;
    std::deque<Frame> outbox;
    bool writing = false;
};

} // namespace

struct LoopbackWebSocketHub {
    // The open sessions, held weakly: each belongs to its coroutine.
    std::vector<std::shared_ptr<LoopbackWebSocketPeer>> livePeers() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::shared_ptr<LoopbackWebSocketPeer>> live;
        for (const auto& weak : peers)
            if (auto peer = weak.lock())
                live.push_back(std::move(peer));
        return live;
    }

    void sendToAll(LoopbackWebSocketPeer::Kind kind, const std::string& data)
    {
        for (const auto& peer : livePeers())
            asio::post(peer->ws.get_executor(), [peer, kind, data] { peer->send({kind, data}); });
    }

    mutable std::mutex mutex;
    std::vector<RecordedRequest> upgrades;
    std::vector<std::weak_ptr<LoopbackWebSocketPeer>> peers;
    int accepted = 0;
    int open = 0;
};

namespace {

// Counts a session open from its acceptance to the end of its coroutine,
// also when the server's stop destroys the coroutine.
class OpenSession {
public:
    OpenSession(std::shared_ptr<LoopbackWebSocketHub> hub, const std::shared_ptr<LoopbackWebSocketPeer>& peer)
        : hub_(std::move(hub)), peer_(peer)
    {
        std::lock_guard<std::mutex> lock(hub_->mutex);
        ++hub_->accepted;
        ++hub_->open;
        hub_->peers.push_back(peer);
    }
    ~OpenSession()
    {
        std::lock_guard<std::mutex> lock(hub_->mutex);
        --hub_->open;
        auto& peers = hub_->peers;
        for (auto it = peers.begin(); it != peers.end();) {
            const auto peer = it->lock();
            it = (!peer || peer == peer_) ? peers.erase(it) : it + 1;
        }
    }
    OpenSession(const OpenSession&) = delete;
    OpenSession& operator=(const OpenSession&) = delete;

private:
    std::shared_ptr<LoopbackWebSocketHub> hub_;
    std::shared_ptr<LoopbackWebSocketPeer> peer_;
};

} // namespace

asio::awaitable<void> serveLoopbackWebSocket(std::shared_ptr<LoopbackWebSocketHub> hub,
                                             asio::ssl::stream<asio::ip::tcp::socket> stream,
                                             boost::beast::http::request<boost::beast::http::empty_body> upgrade)
{
    auto peer = std::make_shared<LoopbackWebSocketPeer>(std::move(stream));
    peer->ws.set_option(websocket::stream_base::timeout::suggested(boost::beast::role_type::server));
    boost::system::error_code error;
    co_await peer->ws.async_accept(upgrade, asio::redirect_error(asio::use_awaitable, error));
    if (error)
        co_return;
    OpenSession open(hub, peer);
    boost::beast::flat_buffer buffer;
    for (;;) {
        co_await peer->ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, error));
        if (error)
            co_return;
        buffer.consume(buffer.size());
    }
}

LoopbackWebSocket::LoopbackWebSocket(LoopbackServer& server, const DeviceApiModel& model)
    : hub_(std::make_shared<LoopbackWebSocketHub>())
{
    const std::weak_ptr<LoopbackWebSocketHub> weakHub = hub_;
    RouteOptions options;
    options.webSocket = hub_;
    server.route("GET", Path, model.requireSession([weakHub](const RecordedRequest& request) {
        if (const auto hub = weakHub.lock()) {
            std::lock_guard<std::mutex> lock(hub->mutex);
            hub->upgrades.push_back(request);
        }
        Reply accept;
        accept.status = 101;
        return accept;
    }), options);
}

LoopbackWebSocket::~LoopbackWebSocket() = default;

std::vector<RecordedRequest> LoopbackWebSocket::upgrades() const
{
    std::lock_guard<std::mutex> lock(hub_->mutex);
    return hub_->upgrades;
}

int LoopbackWebSocket::openSessions() const
{
    std::lock_guard<std::mutex> lock(hub_->mutex);
    return hub_->open;
}

int LoopbackWebSocket::acceptedSessions() const
{
    std::lock_guard<std::mutex> lock(hub_->mutex);
    return hub_->accepted;
}

void LoopbackWebSocket::pushText(const std::string& text)
{
    hub_->sendToAll(LoopbackWebSocketPeer::Kind::Text, text);
}

void LoopbackWebSocket::pushBinary(const std::string& bytes)
{
    hub_->sendToAll(LoopbackWebSocketPeer::Kind::Binary, bytes);
}

void LoopbackWebSocket::closeAll()
{
    hub_->sendToAll(LoopbackWebSocketPeer::Kind::Close, {});
}

} // namespace VelmorTest
