/*
 * Creates share links from POST requests and serves them again by token from a GET route. Both
 * routes work on one State: create() stores a link in the token map, and get() looks it up there.
 * Along the way the State records request bodies, created links and requested tokens, which tests
 * read back as copies. Scripted replies take the place of link creation, one request each, and do
 * not affect the GET route.
 */
#include "TestSupport/Loopback/ShareLinkModel.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>

namespace VelmorTest {

namespace {

// Turns percent escapes back into bytes, so "a%2Fb" becomes "a/b". An escape cut short at the end,
// such as "%2", is copied as it stands. Two characters that do not start a hex number make
// std::stoi throw.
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

// create() and get() lock the mutex themselves, while randomText() and add() expect the caller to
// hold it.
struct ShareLinkModel::State {
    mutable std::mutex mutex;
    std::int64_t nextId = 1;
    std::vector<nlohmann::json> created;
    std::map<std::string, nlohmann::json> links; // by token
    std::vector<std::string> requested;
    std::deque<Reply> scripted;
    std::optional<std::string> emailText;
    std::vector<nlohmann::json> bodies;
    std::mt19937_64 random{std::random_device{}()};

    std::string randomText(std::size_t length)
    {
        static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        // The bounds are inclusive. The array holds 36 characters and a terminating null, so
        // sizeof is 37 and the last index picked is 35.
        std::uniform_int_distribution<std::size_t> pick(0, sizeof(digits) - 2);
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            text += digits[pick(random)];
        }
        return text;
    }

    // The stored link, for the caller to complete.
    nlohmann::json& add(const std::string& token, const nlohmann::json& target)
    {
        // A token already in the map gets a fresh link with a new id in place of the old one. The
        // reference stays valid while other links are added, as std::map does not move its
        // elements.
        nlohmann::json& link = links[token];
        link = {{"id", nextId++},
                {"token", token},
                {"fullUrl", "https://links.example.test/l/" + token},
                {"target", target},
                {"expired", false}};
        return link;
    }

    Reply create(const RecordedRequest& request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Recorded before anything is decided, so sentOptions() also shows bodies that get a
        // scripted reply or a 400. Malformed text is kept as a discarded value instead of
        // throwing.
        bodies.push_back(nlohmann::json::parse(request.body, nullptr, false));
        if (!scripted.empty()) {
            Reply answer = std::move(scripted.front());
            scripted.pop_front();
            return answer;
        }
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("target") || !body["target"].is_object()) {
            return Reply::text(400, "Expected a target", {{"Warning", "No target"}});
        }
        // A missing level, or one that is not a string, counts as "PRIVATE".
        const std::string level = body.contains("authLevel") && body["authLevel"].is_string()
                                      ? body["authLevel"].get<std::string>()
                                      : std::string("PRIVATE");
        // A reference into the map: the members set below become part of the link that get()
        // serves later.
        nlohmann::json& link = add(randomText(24), body["target"]);
        link["linkAuthLevel"] = level;
        for (const char* key : {"expiresInSecondsFromNow", "protectedLoginLimit", "notifyLinkCreatorOnDownload"}) {
            if (body.contains(key)) {
                // Options keep their key except one: "protectedLoginLimit": 3 is stored as
                // "passwordUsesRemaining": 3. The std::string makes this a comparison of text, not
                // of pointers.
                link[key == std::string("protectedLoginLimit") ? "passwordUsesRemaining" : key] = body[key];
            }
        }
        if (level == "PROTECTED") {
            link["transientPassword"] = randomText(12);
        }
        link["emailText"] = emailText ? *emailText : "Open the shared document: " + link["fullUrl"].get<std::string>();
        // A copy of the finished link. Links from addLink() do not come through here, so
        // createdLinks() leaves them out.
        created.push_back(link);
        return Reply::text(200, link.dump(), {{"Content-Type", "application/json"}});
    }

    Reply get(const std::string& token)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Noted before the lookup, so unknown tokens and repeated requests are listed too.
        requested.push_back(token);
        const auto found = links.find(token);
        if (found == links.end()) {
            return Reply::text(404, "Not found", {{"Warning", "Link not found"}});
        }
        return Reply::text(200, found->second.dump(), {{"Content-Type", "application/json"}});
    }
};

ShareLinkModel::ShareLinkModel(LoopbackServer& server, const DeviceApiModel& model)
    : state_(std::make_shared<State>())
{
    // The routes hold the state, not the model: the server may outlive it.
    const std::weak_ptr<State> weak = state_;
    server.route("POST", CreateLinkPath, model.requireSession([weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        return state ? state->create(request) : Reply::text(503, "Gone");
    }));
    const std::string prefix = GetLinkPrefix;
    server.route("GET", prefix + "*", model.requireSession([weak, prefix](const RecordedRequest& request) {
        const auto state = weak.lock();
        // What follows the prefix in the request target is the token, still percent-encoded, so it
        // is decoded before the lookup.
        return state ? state->get(decodeShareLinkToken(request.target.substr(prefix.size())))
                     : Reply::text(503, "Gone");
    }));
}

ShareLinkModel::~ShareLinkModel() = default;

void ShareLinkModel::setEmailText(const std::string& text)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->emailText = text;
}

// Calls queue up and are used in order by later create requests, which then store no link. An
// empty errorText leaves the "Warning" header out.
void ShareLinkModel::answerNextWithStatus(int status, const std::string& errorText)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    HeaderList headers;
    if (!errorText.empty()) {
        headers.emplace_back("Warning", errorText);
    }
    state_->scripted.push_back(Reply::text(status, "", headers));
}

std::vector<nlohmann::json> ShareLinkModel::sentOptions() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->bodies;
}

std::vector<nlohmann::json> ShareLinkModel::createdLinks() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->created;
}

std::optional<nlohmann::json> ShareLinkModel::targetOfToken(const std::string& token) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const auto found = state_->links.find(token);
    if (found == state_->links.end()) {
        return std::nullopt;
    }
    return found->second["target"];
}

// Stores a link with the basic members alone, without the level or e-mail text that create() adds.
// Its id comes from the same counter.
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
