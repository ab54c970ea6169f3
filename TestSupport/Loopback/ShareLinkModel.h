#pragma once
// ShareLinkModel: the device API's share links, served by a LoopbackServer
// behind DeviceApiModel::requireSession.
//
// POST "/device/link/createLink" with the link options answers a link as a
// real server does: "id" (from 1 up), a new random "token", a "fullUrl"
// holding the token, the body's "target", "linkAuthLevel" (the body's
// "authLevel", "PRIVATE" without one), the body's expiry, limit and
// notification, a random "transientPassword" for a "PROTECTED" link, and an
// "emailText" (the text a test set, else one naming the "fullUrl").
// The next creations can be scripted to answer a status (the error text in
// a "Warning" header).
// GET "/device/link/getLink/$<token>" answers the link of a token that
// createLink made or a test added, and 404 with "Warning: Link not found"
// for any other token.
//
// Any thread may call; handlers run on the server's I/O thread.

#include "TestSupport/Loopback/DeviceApiModel.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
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

    // The "emailText" of the links made from now on, verbatim.
    void setEmailText(const std::string& text);
    // The next creation answers this status and makes no link.
    void answerNextWithStatus(int status, const std::string& errorText = "");
    // The bodies of every creation asked for (answered or refused), in
    // order; a body that is not JSON as a discarded value.
    std::vector<nlohmann::json> sentOptions() const;
    // The links made so far, as answered, in order.
    std::vector<nlohmann::json> createdLinks() const;
    // The target ("EntityHandle" object) a token opens, when it was made.
    std::optional<nlohmann::json> targetOfToken(const std::string& token) const;
    // A link of the token to the entity.
    void addLink(const std::string& token, std::int64_t targetId, const std::string& targetType = ChannelNodeType);
    // The tokens that getLink asked for, decoded, in order.
    std::vector<std::string> requestedTokens() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
