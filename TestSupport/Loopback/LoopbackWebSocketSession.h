#pragma once
// Inside the loopback library only: hands an upgrade request's connection
// from the HTTP session to the web-socket side.

#include "TestSupport/Loopback/LoopbackWebSocket.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include <memory>

namespace VelmorTest {

// Accepts the upgrade on the stream and serves the session until it ends.
boost::asio::awaitable<void> serveLoopbackWebSocket(std::shared_ptr<LoopbackWebSocketHub> hub,
                                                     boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream,
                                                     boost::beast::http::request<boost::beast::http::empty_body> upgrade);

} // namespace VelmorTest
