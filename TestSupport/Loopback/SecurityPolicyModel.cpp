/*
 * Serves one JSON policy object on a GET route and lets a test replace it, edit it or make the
 * route fail. The setters and the handler meet in a shared State guarded by its mutex. The handler
 * runs the hook first, without the lock, then locks again and looks at the fault, the tag and the
 * policy in that order, so a change made by the hook already shows in that same reply.
 */
#include "TestSupport/Loopback/SecurityPolicyModel.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <stdexcept>

namespace VelmorTest {

struct SecurityPolicyModel::State {
    mutable std::mutex mutex;
    nlohmann::json policy;
    int revision = 1;
    RouteFault fault = RouteFault::None;
    std::function<void(const RecordedRequest&)> beforeReply;

    // Reads revision without locking, so the caller holds the mutex. Revision 1 gives "policy-1",
    // quotes included, and one setPolicy or setMember makes it "policy-2".
    std::string etag() const { return "\"policy-" + std::to_string(revision) + "\""; }
};

namespace {

nlohmann::json parsePolicyObject(const std::string& json)
{
    // Malformed text throws the library's parse_error here; valid JSON of another kind, such as
    // [1], throws invalid_argument below.
    nlohmann::json parsed = nlohmann::json::parse(json);
    if (!parsed.is_object())
        throw std::invalid_argument("a security policy is a JSON object");
    return parsed;
}

} // namespace

SecurityPolicyModel::SecurityPolicyModel(LoopbackServer& server, const DeviceApiModel&)
    : state_(std::make_shared<State>())
{
    state_->policy = parsePolicyObject(defaultPolicyJson());
    // The route holds the state, not the model: the server may outlive it.
    std::weak_ptr<State> weak = state_;
    // No session needed: a first login asks for the policy before it logs in.
    server.route("GET", PolicyPath, [weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        if (!state)
            return Reply::text(503, "Service Unavailable");
        // The hook is copied under the lock and called outside it. It may block or call setPolicy,
        // which would deadlock on this non-recursive mutex if the lock were still held.
        std::function<void(const RecordedRequest&)> hook;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            hook = state->beforeReply;
        }
        if (hook)
            hook(request);
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->fault != RouteFault::None)
            return routeFaultReply(state->fault);
        const std::string etag = state->etag();
        // The header has to equal the tag exactly; a list of tags gets the full 200 reply.
        if (request.header("If-None-Match") == etag)
            return Reply::text(304, "", {{"ETag", etag}});
        return Reply::text(200, state->policy.dump(),
                           {{"Content-Type", "application/json"}, {"ETag", etag}});
    });
}

SecurityPolicyModel::~SecurityPolicyModel() = default;

std::string SecurityPolicyModel::defaultPolicyJson()
{
    return R"({
        "allowCachedCredentials": true,
        "allowOfflineLogin": true,
        "allowAutomaticLogin": false,
        "allowRememberUsername": true,
        "allowDeviceEncryption": true,
        "allowAuditLogging": true,
        "allowLocationDataCollection": false,
        "allowWebsockets": false,
        "allowTwoWaySync": true,
        "allowPrint": false,
        "allowEmail": false,
        "allowOpenIn": false,
        "backgroundLogoutTime": 15,
        "requiredCheckinTime": 0,
        "extendedConfiguration": {"roles": ["Users"], "channelConfigs": {}}
    })";
}

void SecurityPolicyModel::setPolicy(const std::string& json)
{
    // Parsed before anything is touched, so text that throws leaves the policy and its tag as they
    // were.
    nlohmann::json parsed = parsePolicyObject(json);
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->policy = std::move(parsed);
    ++state_->revision;
}

void SecurityPolicyModel::setMember(const std::string& key, const std::string& jsonValue)
{
    nlohmann::json value = nlohmann::json::parse(jsonValue);
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->policy[key] = std::move(value);
    // Counts up even when the new value equals the old one.
    ++state_->revision;
}

std::string SecurityPolicyModel::policyJson() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->policy.dump();
}

std::string SecurityPolicyModel::etag() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->etag();
}

void SecurityPolicyModel::setFault(RouteFault fault)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->fault = fault;
}

void SecurityPolicyModel::beforeReply(std::function<void(const RecordedRequest&)> hook)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->beforeReply = std::move(hook);
}

} // namespace VelmorTest
