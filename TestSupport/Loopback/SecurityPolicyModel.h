#pragma once
// SecurityPolicyModel: the device API's security policy, served by a
// LoopbackServer for the sessions of a DeviceApiModel. GET
// "/device/security/policy" answers with or without a session (a first login
// asks for it before it logs in): the policy's JSON text with its "ETag", or
// 304 without a body when "If-None-Match" names the current tag. Every
// change of the policy gives it a new tag, as a real server's revision does.
// The route can be switched to fail as a RouteFault.
//
// Any thread may call; the handler runs on the server's I/O thread.

#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/Loopback/RouteFault.h"

#include <functional>
#include <memory>
#include <string>

namespace VelmorTest {

class SecurityPolicyModel {
public:
    static constexpr const char* PolicyPath = "/device/security/policy";

    SecurityPolicyModel(LoopbackServer& server, const DeviceApiModel& sessions);
    ~SecurityPolicyModel();
    SecurityPolicyModel(const SecurityPolicyModel&) = delete;
    SecurityPolicyModel& operator=(const SecurityPolicyModel&) = delete;

    // The policy served at first: sign-in settings that keep credentials,
    // nothing of the per-node features, encryption on, no check-in limit,
    // audit logging on.
    static std::string defaultPolicyJson();

    // Serves this JSON object from now on, under a new tag.
    void setPolicy(const std::string& json);
    // Sets one member (its value as JSON text, e.g. "true" or "3") and gives
    // the policy a new tag.
    void setMember(const std::string& key, const std::string& jsonValue);
    std::string policyJson() const;
    // The tag as sent in "ETag" (a quoted string).
    std::string etag() const;

    // Replaces the answer until switched back to RouteFault::None.
    void setFault(RouteFault fault);

    // Runs on the I/O thread for each later policy request, before it is
    // answered (a test may block there to hold the reply back).
    void beforeReply(std::function<void(const RecordedRequest&)> hook);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
