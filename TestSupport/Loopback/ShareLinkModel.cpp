#include "TestSupport/Loopback/ShareLinkModel.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

namespace VelmorTest {

namespace {

std::string decodeShareLinkToken(const std::string& text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

} // namespace

struct ShareLinkModel::State {
    std::mutex mutex;
    std::map<std::string, nlohmann::json> links;
    std::vector<std::string> requested;
    int made = 0;

    nlohmann::json add(const std::string& token, const nlohmann::json& target)
    {
        nlohmann::json link{{"id", static_cast<std::int64_t>(links.size() + 1)},
                            {"token", token},
                            {"target", target},
                            {"fullUrl", "https://links.example.test/l/" + token}};
        links[token] = link;
        return link;
    }
};

ShareLinkModel::ShareLinkModel(LoopbackServer& server, const DeviceApiModel& model) : state_(std::make_shared<State>())
{
    const std::weak_ptr<State> weak = state_;
    server.route("POST", CreateLinkPath, model.requireSession([weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        if (!state)
            return Reply::text(503, "Gone");
        const nlohmann::json options = nlohmann::json::parse(request.body, nullptr, false);
        if (!options.is_object() || !options.contains("target"))
            return Reply::text(400, "No target", {{"Warning", "No target"}});
        std::lock_guard<std::mutex> lock(state->mutex);
        const nlohmann::json link = state->add("Lk" + std::to_string(++state->made) + "q", options["target"]);
        return Reply::text(200, link.dump(), {{"Content-Type", "application/json"}});
    }));
    const std::string prefix = GetLinkPrefix;
    server.route("GET", prefix + "*", model.requireSession([weak, prefix](const RecordedRequest& request) {
        const auto state = weak.lock();
        if (!state)
            return Reply::text(503, "Gone");
        const std::string token = decodeShareLinkToken(request.target.substr(prefix.size()));
        std::lock_guard<std::mutex> lock(state->mutex);
        state->requested.push_back(token);
        const auto found = state->links.find(token);
        if (found == state->links.end())
            return Reply::text(404, "Not found", {{"Warning", "Link not found"}});
        return Reply::text(200, found->second.dump(), {{"Content-Type", "application/json"}});
    }));
}

ShareLinkModel::~ShareLinkModel() = default;

void ShareLinkModel::addLink(const std::string& token, std::int64_t targetId, const std::string& targetType)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->add(token, nlohmann::json{{"id", targetId}, {"type", targetType}});
}

std::vector<std::string> ShareLinkModel::requestedTokens() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->requested;
}

} // namespace VelmorTest
