#include "TestSupport/Loopback/ShareLinkModel.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <random>

namespace VelmorTest {

struct ShareLinkModel::State {
    mutable std::mutex mutex;
    std::int64_t nextId = 1;
    std::vector<nlohmann::json> links;
    std::map<std::string, nlohmann::json> targets; // by token
    std::deque<Reply> scripted;
    std::mt19937_64 random{std::random_device{}()};

    std::string randomText(std::size_t length)
    {
        static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::uniform_int_distribution<std::size_t> pick(0, sizeof(digits) - 2);
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            text += digits[pick(random)];
        }
        return text;
    }

    Reply create(const RecordedRequest& request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!scripted.empty()) {
            Reply answer = std::move(scripted.front());
            scripted.pop_front();
            return answer;
        }
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("target") || !body["target"].is_object()) {
            return Reply::text(400, "Expected a target");
        }
        const std::string level = body.contains("authLevel") && body["authLevel"].is_string()
                                      ? body["authLevel"].get<std::string>()
                                      : std::string("PRIVATE");
        const std::string token = randomText(24);
        nlohmann::json link = {{"id", nextId++},
                               {"token", token},
                               {"fullUrl", "https://links.invalid/l/" + token},
                               {"target", body["target"]},
                               {"linkAuthLevel", level},
                               {"expired", false}};
        for (const char* key : {"expiresInSecondsFromNow", "protectedLoginLimit", "notifyLinkCreatorOnDownload"}) {
            if (body.contains(key)) {
                link[key == std::string("protectedLoginLimit") ? "passwordUsesRemaining" : key] = body[key];
            }
        }
        if (level == "PROTECTED") {
            link["transientPassword"] = randomText(12);
        }
        links.push_back(link);
        targets[token] = body["target"];
        return Reply::text(200, link.dump(), {{"Content-Type", "application/json"}});
    }
};

ShareLinkModel::ShareLinkModel(LoopbackServer& server, const DeviceApiModel& model)
    : state_(std::make_shared<State>())
{
    // The route holds the state, not the model: the server may outlive it.
    const std::weak_ptr<State> weak = state_;
    server.route("POST", CreateLinkPath, model.requireSession([weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        return state ? state->create(request) : Reply::text(503, "Gone");
    }));
}

ShareLinkModel::~ShareLinkModel() = default;

void ShareLinkModel::answerNextWithStatus(int status, const std::string& errorText)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    HeaderList headers;
    if (!errorText.empty()) {
        headers.emplace_back("Warning", errorText);
    }
    state_->scripted.push_back(Reply::text(status, "", headers));
}

std::vector<nlohmann::json> ShareLinkModel::createdLinks() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->links;
}

std::optional<nlohmann::json> ShareLinkModel::targetOfToken(const std::string& token) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const auto found = state_->targets.find(token);
    if (found == state_->targets.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace VelmorTest
