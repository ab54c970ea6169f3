#pragma once
// What the end-to-end tests of server actions read back from the loopback
// server: the perform-action bodies it received, and the JSON of a channel
// node's handle as the client sends it.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Generated/ServerModel/EntityHandle.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/Loopback/ServerActionModel.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace VelmorTest {

// The bodies of the perform-action requests, in arrival order.
inline std::vector<nlohmann::json> performActionBodies(const LoopbackServer& server)
{
    std::vector<nlohmann::json> bodies;
    for (const RecordedRequest& request : server.requests()) {
        if (request.method == "POST" && request.target == ServerActionModel::PerformActionPath) {
            bodies.push_back(nlohmann::json::parse(request.body));
        }
    }
    return bodies;
}

inline nlohmann::json channelHandleJson(NodeID::value_t id)
{
    return nlohmann::json::parse(static_cast<ServerModel::EntityHandlePtr>(*NodeID::makeChannelNodeID(id))->toString());
}

} // namespace VelmorTest
