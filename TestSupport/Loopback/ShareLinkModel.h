#pragma once
// ShareLinkModel: the device API's share links, served by a LoopbackServer
// behind DeviceApiModel::requireSession. POST "/device/link/createLink"
// takes the link options as JSON and answers the new Link record
// ({"id", "token", "target", "fullUrl"}) under a fresh token; GET
// "/device/link/getLink/$<token>" answers the Link of a token that
// createLink made or a test added, and 404 with "Warning: Link not found"
// for any other token. Any thread may call; handlers run on the server's
// I/O thread.

#include "TestSupport/Loopback/DeviceApiModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VelmorTest {

class ShareLinkModel {
public:
    static constexpr const char* CreateLinkPath = "/device/link/createLink";
    static constexpr const char* GetLinkPrefix = "/device/link/getLink/$";
    static constexpr const char* ChannelNodeType = "com.velmor.zyr.model.ChannelNode";

    ShareLinkModel(LoopbackServer& server, const DeviceApiModel& model);
    ~ShareLinkModel();
    ShareLinkModel(const ShareLinkModel&) = delete;
    ShareLinkModel& operator=(const ShareLinkModel&) = delete;

    // A link of the token to the entity.
    void addLink(const std::string& token, std::int64_t targetId, const std::string& targetType = ChannelNodeType);
    // The tokens that getLink asked for, decoded, in order.
    std::vector<std::string> requestedTokens() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
