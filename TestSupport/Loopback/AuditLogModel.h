#pragma once
// AuditLogModel: the device API's audit endpoint, served by a LoopbackServer
// for the sessions of a DeviceApiModel. POST "/device/auditLogs/logs" needs
// a live session; its JSON body {"auditLogs": [entry, ...]} is parsed and,
// when the reply is 200, each entry is kept (in arrival order) and the batch
// counted. A body that is not such an object answers 400.
//
// Faults, for the posts from then on: a 500, a connection closed after the
// request without any answer, and a held reply that waits (holding the
// server's I/O thread, as a slow server would) until released, then answers
// as usual. Any thread may call; the handler runs on the server's I/O
// thread. Destroying the model releases a held reply.

#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/LoopbackServer.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace VelmorTest {

class AuditLogModel {
public:
    static constexpr const char* Path = "/device/auditLogs/logs";

    enum class Fault { None, ServerError, CloseWithoutAnswer };

    AuditLogModel(LoopbackServer& server, const DeviceApiModel& api);
    ~AuditLogModel();
    AuditLogModel(const AuditLogModel&) = delete;
    AuditLogModel& operator=(const AuditLogModel&) = delete;

    void setFault(Fault fault);
    void hold();
    void release();
    // Whether a post waits in a held reply now.
    bool waitingHeld() const;

    // The entries of the accepted batches, each as its JSON text.
    std::vector<std::string> entries() const;
    // Batches accepted, and posts received (also refused or failed ones).
    int acceptedBatches() const;
    int posts() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
