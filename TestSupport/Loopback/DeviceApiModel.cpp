#include "TestSupport/Loopback/DeviceApiModel.h"

#include "Keldar/ServerModelImpl/WipeConfirmation.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <mutex>
#include <stdexcept>

namespace VelmorTest {

struct DeviceApiModel::State {
    mutable std::mutex mutex;
    std::map<std::string, std::string> passwords;
    std::map<std::string, std::chrono::steady_clock::time_point> sessions; // id -> end
    std::map<std::string, DeviceApiModel::Device> sessionDevices; // id -> the login's device
    std::chrono::milliseconds ttl{10 * 60 * 1000};
    bool forceSecurityPolicyUpdate = false;
    std::string failureStatus;
    std::string failureMessage;
    unsigned char keySalt[32];
    // The device status check.
    std::string serverVersion = "9.0.0.0";
    std::set<std::string> wipeOrdered;
    int statusFailure = 0;
    int statusRequests = 0;
    // The session routes.
    bool pingWithoutSession = false;
    std::deque<int> pingStatuses;
    std::deque<int> librariesStatuses;
    std::deque<int> logUploadStatuses;
    std::map<std::string, std::optional<std::string>> loginDetails;

    bool isLive(const std::string& sessionId) const
    {
        const auto found = sessions.find(sessionId);
        return found != sessions.end() && std::chrono::steady_clock::now() < found->second;
    }
};

namespace {

std::string randomHex(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("RAND_bytes failed");
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : raw) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

Reply jsonReply(const nlohmann::json& body)
{
    return Reply::text(200, body.dump(), {{"Content-Type", "application/json"}});
}

Reply refused(const std::string& status, const std::string& message)
{
    return jsonReply({{"success", false}, {"loginStatus", status}, {"message", message}});
}

// The id of "JSESSIONID=<id>" among the cookie's "; "-separated pairs.
std::string sessionIdOf(const RecordedRequest& request)
{
    const std::string cookie = request.header("Cookie").value_or("");
    std::string sessionId;
    std::size_t at = 0;
    while (at <= cookie.size()) {
        std::size_t end = cookie.find(';', at);
        if (end == std::string::npos)
            end = cookie.size();
        std::string pair = cookie.substr(at, end - at);
        pair.erase(0, pair.find_first_not_of(' '));
        if (pair.rfind("JSESSIONID=", 0) == 0)
            sessionId = pair.substr(11);
        at = end + 1;
    }
    return sessionId;
}

// The next scripted status, or none.
std::optional<int> nextScripted(std::deque<int>& script)
{
    if (script.empty())
        return std::nullopt;
    const int status = script.front();
    script.pop_front();
    return status;
}

} // namespace

DeviceApiModel::DeviceApiModel(LoopbackServer& server)
    : server_(server), state_(std::make_shared<State>())
{
    if (RAND_bytes(state_->keySalt, sizeof state_->keySalt) != 1)
        throw std::runtime_error("RAND_bytes failed");
    server.route("POST", LoginPath, loginHandler());
    server.route("POST", std::string(UpdateInfoPath) + "*", [](const RecordedRequest& request) {
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object())
            return Reply::text(400, "Bad Request");
        return jsonReply({{"success", true}});
    });
    // The route holds the state, not the model: the server may outlive it.
    std::weak_ptr<State> weak = state_;
    server.route("POST", StatusPath, [weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        if (!state)
            return Reply::text(503, "Service Unavailable");
        return status(*state, request);
    });
    addSessionRoutes();
}

DeviceApiModel::~DeviceApiModel() = default;

Handler DeviceApiModel::loginHandler() const
{
    // The route holds the state, not the model: the server may outlive it.
    std::weak_ptr<State> weak = state_;
    return [weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        if (!state)
            return Reply::text(503, "Service Unavailable");
        return login(*state, request);
    };
}

void DeviceApiModel::beforeLogin(std::function<void(const RecordedRequest&)> hook)
{
    RouteOptions options;
    options.beforeBody = std::move(hook);
    server_.route("POST", LoginPath, loginHandler(), std::move(options));
}

void DeviceApiModel::addUser(const std::string& username, const std::string& password)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->passwords[username] = password;
}

void DeviceApiModel::setSessionTtl(std::chrono::milliseconds ttl)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->ttl = ttl;
}

void DeviceApiModel::expireSessions()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const auto now = std::chrono::steady_clock::now();
    for (auto& [id, end] : state_->sessions)
        end = std::min(end, now);
}

void DeviceApiModel::setForceSecurityPolicyUpdate(bool force)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->forceSecurityPolicyUpdate = force;
}

void DeviceApiModel::scriptLoginFailure(const std::string& loginStatus, const std::string& message)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->failureStatus = loginStatus;
    state_->failureMessage = message;
}

std::string DeviceApiModel::deviceKeyFor(const std::string& username, const std::string& uniqueDeviceIdentifier) const
{
    return deviceKey(*state_, username, uniqueDeviceIdentifier);
}

std::string DeviceApiModel::deviceKey(const State& state, const std::string& username,
                                      const std::string& uniqueDeviceIdentifier)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    EVP_DigestUpdate(ctx, state.keySalt, sizeof state.keySalt);
    EVP_DigestUpdate(ctx, username.data(), username.size());
    EVP_DigestUpdate(ctx, "\0", 1);
    EVP_DigestUpdate(ctx, uniqueDeviceIdentifier.data(), uniqueDeviceIdentifier.size());
    EVP_DigestFinal_ex(ctx, digest, nullptr);
    EVP_MD_CTX_free(ctx);
    unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    const int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(length));
}

std::string DeviceApiModel::databaseIdFor(const std::string& username)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(username.data()), username.size(), digest);
    static const char digits[] = "0123456789abcdef";
    std::string id = "loopback-";
    for (std::size_t i = 0; i < 8; ++i) {
        id += digits[digest[i] >> 4];
        id += digits[digest[i] & 15];
    }
    return id;
}

bool DeviceApiModel::isSessionLive(const std::string& sessionId) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->isLive(sessionId);
}

Reply DeviceApiModel::login(State& state, const RecordedRequest& request)
{
    nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object())
        return Reply::text(400, "Bad Request");
    const auto text = [&body](const char* key) -> std::string {
        const auto found = body.find(key);
        return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    const std::string username = text("username");
    const std::string password = text("password");
    const std::string installationId = text("installationId");
    const std::string device = text("uniqueDeviceIdentifier");

    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.failureStatus.empty())
        return refused(state.failureStatus, state.failureMessage);
    if (username.empty())
        return refused("USERNAME_NOT_PROVIDED", "No user name was given");
    if (installationId.empty() || device.empty())
        return refused("DEVICE_NOT_REGISTERED", "The device did not identify itself");
    const auto user = state.passwords.find(username);
    if (user == state.passwords.end() || user->second != password)
        return refused("AUTHENTICATION_FAILED", "Invalid user name or password");

    const std::string sessionId = randomHex(16);
    state.sessions[sessionId] = std::chrono::steady_clock::now() + state.ttl;
    state.sessionDevices[sessionId] = {username, device};
    nlohmann::json reply = {
        {"success", true},
        {"loginStatus", "SUCCESS"},
        {"sessionId", sessionId},
        {"ttl", static_cast<std::int64_t>(state.ttl.count())},
        {"deviceKey", deviceKey(state, username, device)},
        {"forceSecurityPolicyUpdate", state.forceSecurityPolicyUpdate},
        {"serverName", ServerName},
        {"userName", username},
        {"tenantName", TenantName},
        {"serverLoginName", username},
        {"currentUser", {{"username", username}, {"displayName", username}}},
        {"databaseId", databaseIdFor(username)},
    };
    for (const auto& [key, value] : state.loginDetails) {
        if (!value)
            reply.erase(key);
        else if (key != "currentUser")
            reply[key] = *value;
    }
    return jsonReply(reply);
}

Handler DeviceApiModel::requireSession(Handler inner) const
{
    return requireDeviceSession(
        [inner = std::move(inner)](const RecordedRequest& request, const Device&) { return inner(request); });
}

Handler DeviceApiModel::requireDeviceSession(DeviceHandler inner) const
{
    std::weak_ptr<State> weak = state_;
    return [weak, inner = std::move(inner)](const RecordedRequest& request) {
        const auto state = weak.lock();
        const std::string sessionId = sessionIdOf(request);
        std::optional<Device> device;
        if (state && !sessionId.empty()) {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->isLive(sessionId))
                device = state->sessionDevices.at(sessionId);
        }
        if (!device)
            return Reply::text(401, "Unauthorized");
        return inner(request, *device);
    };
}

void DeviceApiModel::addSessionRoutes()
{
    // The routes hold the state, not the model: the server may outlive it.
    std::weak_ptr<State> weak = state_;
    server_.route("GET", PingPath, [weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        if (!state)
            return Reply::text(503, "Service Unavailable");
        std::lock_guard<std::mutex> lock(state->mutex);
        if (const std::optional<int> scripted = nextScripted(state->pingStatuses))
            return Reply::text(*scripted, *scripted == 200 ? "" : "Scripted");
        if (state->pingWithoutSession || state->isLive(sessionIdOf(request)))
            return Reply::text(200, "");
        return Reply::text(401, "Unauthorized");
    });
    server_.route("GET", LogoutPath, [weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        if (!state)
            return Reply::text(503, "Service Unavailable");
        std::lock_guard<std::mutex> lock(state->mutex);
        state->sessions.erase(sessionIdOf(request));
        return Reply::text(200, "");
    });
    server_.route("GET", LibrariesPath, [weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        if (!state)
            return Reply::text(503, "Service Unavailable");
        std::lock_guard<std::mutex> lock(state->mutex);
        const std::optional<int> scripted = nextScripted(state->librariesStatuses);
        if (scripted)
            return *scripted == 200 ? jsonReply(nlohmann::json::array()) : Reply::text(*scripted, "Scripted");
        if (state->isLive(sessionIdOf(request)))
            return jsonReply(nlohmann::json::array());
        return Reply::text(401, "Unauthorized");
    });
    const auto upload = [weak](const RecordedRequest&) {
        const auto state = weak.lock();
        if (!state)
            return Reply::text(503, "Service Unavailable");
        std::lock_guard<std::mutex> lock(state->mutex);
        const int status = nextScripted(state->logUploadStatuses).value_or(200);
        return Reply::text(status, status == 200 ? "" : "Scripted");
    };
    server_.route("POST", LogUploadPath, upload);
    server_.route("POST", CrashReportPath, [weak](const RecordedRequest&) {
        return weak.lock() ? Reply::text(200, "") : Reply::text(503, "Service Unavailable");
    });
}

void DeviceApiModel::setPingAnswersWithoutSession(bool answer)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->pingWithoutSession = answer;
}

void DeviceApiModel::scriptPingStatuses(std::vector<int> statuses)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->pingStatuses.assign(statuses.begin(), statuses.end());
}

void DeviceApiModel::scriptLibrariesStatuses(std::vector<int> statuses)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->librariesStatuses.assign(statuses.begin(), statuses.end());
}

void DeviceApiModel::scriptLogUploadStatuses(std::vector<int> statuses)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->logUploadStatuses.assign(statuses.begin(), statuses.end());
}

void DeviceApiModel::setLoginDetail(const std::string& key, std::optional<std::string> value)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->loginDetails[key] = std::move(value);
}

void DeviceApiModel::setServerVersion(const std::string& version)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->serverVersion = version;
}

void DeviceApiModel::orderWipe(const std::string& uniqueDeviceIdentifier)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->wipeOrdered.insert(uniqueDeviceIdentifier);
}

void DeviceApiModel::scriptStatusFailure(int httpStatus)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->statusFailure = httpStatus;
}

int DeviceApiModel::statusRequests() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->statusRequests;
}

Reply DeviceApiModel::status(State& state, const RecordedRequest& request)
{
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.statusRequests;
    if (state.statusFailure != 0)
        return Reply::text(state.statusFailure, "Scripted failure");
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("uniqueDeviceIdentifier") || !body["uniqueDeviceIdentifier"].is_string())
        return Reply::text(400, "Bad Request");
    nlohmann::json reply = {{"serverVersion", state.serverVersion}, {"useEncryption", false}};
    if (state.wipeOrdered.count(body["uniqueDeviceIdentifier"].get<std::string>()))
        reply["wipeStatus"] = std::string(ServerModel::WIPE_CONFIRMATION_PHRASE);
    return jsonReply(reply);
}

} // namespace VelmorTest
