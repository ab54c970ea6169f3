#pragma once
// LoopbackWebSocket: the device API's push channel on a LoopbackServer, at
// "/device/websocket" (WSS, the server's certificate of the moment). The
// upgrade goes through DeviceApiModel::requireSession, so it is answered
// 401 unless it carries the cookie of a live session; the server records
// it like any request, and this object keeps the accepted upgrades. A test
// pushes text or binary frames to every open session and closes them with a
// close frame, on command; sessions end when the client closes or leaves.
//
// Any thread may call; the sessions run on the server's I/O thread, so a
// push or close reaches them shortly after the call. The server must
// outlive this object's use, not its lifetime.

#include "TestSupport/Loopback/LoopbackServer.h"

#include <memory>
#include <string>
#include <vector>

namespace VelmorTest {

class DeviceApiModel;
struct LoopbackWebSocketHub;

class LoopbackWebSocket {
public:
    static constexpr const char* Path = "/device/websocket";

    LoopbackWebSocket(LoopbackServer& server, const DeviceApiModel& model);
    ~LoopbackWebSocket();
    LoopbackWebSocket(const LoopbackWebSocket&) = delete;
    LoopbackWebSocket& operator=(const LoopbackWebSocket&) = delete;

    // Upgrade requests with a live session, as received.
    std::vector<RecordedRequest> upgrades() const;
    // Sessions whose upgrade was accepted and that have not ended yet.
    int openSessions() const;
    // Sessions accepted since the start.
    int acceptedSessions() const;

    void pushText(const std::string& text);
    void pushBinary(const std::string& bytes);
    // A close frame (normal closure) to every open session.
    void closeAll();

private:
    std::shared_ptr<LoopbackWebSocketHub> hub_;
};

} // namespace VelmorTest
