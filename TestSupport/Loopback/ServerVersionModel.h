#pragma once
// ServerVersionModel: the device API's version resource, served by a
// LoopbackServer without a session (a login asks it before it has one).
// GET "/device/authorization/version" answers {"serverVersion": <version>},
// or, as switched, 404 (a server without the resource) or a reply without
// "serverVersion", or fails as a RouteFault. A held reply waits (holding the server's I/O thread, as a
// slow server would) until released; destroying the model releases it. Any
// thread may call; the handler runs on the server's I/O thread.

#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/Loopback/RouteFault.h"

#include <memory>
#include <string>

namespace VelmorTest {

class ServerVersionModel {
public:
    static constexpr const char* VersionPath = "/device/authorization/version";

    enum class Answer { Version, NotFound, WithoutVersion };

    // Answers "9.0.0.0" at first.
    explicit ServerVersionModel(LoopbackServer& server);
    ~ServerVersionModel();
    ServerVersionModel(const ServerVersionModel&) = delete;
    ServerVersionModel& operator=(const ServerVersionModel&) = delete;

    void setVersion(const std::string& version);
    void setAnswer(Answer answer);
    // Replaces the answer until switched back to RouteFault::None.
    void setFault(RouteFault fault);
    void hold();
    void release();
    // Whether a request waits in a held reply.
    bool waitingHeld() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
