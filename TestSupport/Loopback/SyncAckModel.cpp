#include "TestSupport/Loopback/SyncAckModel.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <mutex>

namespace VelmorTest {

struct SyncAckModel::State {
    mutable std::mutex mutex;
    std::map<Device, std::vector<Change>> journals;
    std::map<Device, std::vector<std::int64_t>> syncedNodes;
    std::deque<int> statuses;
    std::vector<std::string> bodies;
    std::vector<std::string> contentTypes;
};

namespace {

Reply syncAckPost(SyncAckModel::State& state, const RecordedRequest& request, const SyncAckModel::Device& device)
{
    std::lock_guard<std::mutex> lock(state.mutex);
    state.bodies.push_back(request.body);
    const std::string contentType = request.header("Content-Type").value_or("");
    state.contentTypes.push_back(contentType);
    if (!state.statuses.empty()) {
        const int status = state.statuses.front();
        state.statuses.pop_front();
        if (status <= 0) {
            Reply reply;
            reply.closeWithoutAnswer = status == 0;
            reply.neverAnswer = status < 0;
            return reply;
        }
        return Reply::text(status, "scripted");
    }
    if (contentType.rfind("application/json", 0) != 0) {
        return Reply::text(415, "Unsupported Media Type");
    }
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("nodeAcknowledgements") || !body["nodeAcknowledgements"].is_array()) {
        return Reply::text(400, "Bad Request");
    }
    std::vector<SyncAckModel::Change>& journal = state.journals[device];
    if (body.contains("acknowledgementType") && body["acknowledgementType"] == "FULL") {
        // Each node is sent again as an add at the time of its latest
        // change, the time its node answer carries and a device
        // acknowledges.
        std::map<std::int64_t, std::int64_t> latest;
        for (const SyncAckModel::Change& change : journal) {
            latest[change.node] = change.syncTime;
        }
        journal.clear();
        for (std::int64_t node : state.syncedNodes[device]) {
            const auto found = latest.find(node);
            journal.push_back({node, "add", found == latest.end() ? 0 : found->second, false});
        }
    }
    for (const auto& ack : body["nodeAcknowledgements"]) {
        const auto node = ack.at("handle").at("id").get<std::int64_t>();
        const auto type = ack.at("entityChangeType").get<std::string>();
        const auto time = ack.at("syncTime").get<std::int64_t>();
        for (SyncAckModel::Change& change : journal) {
            if (change.node == node && change.changeType == type && change.syncTime == time) {
                change.acknowledged = true;
            }
        }
    }
    return Reply::text(200, "{}", {{"Content-Type", "application/json"}});
}

} // namespace

SyncAckModel::SyncAckModel(LoopbackServer& server, const DeviceApiModel& api) : state_(std::make_shared<State>())
{
    // The route holds the state, not the model: the server may outlive it.
    std::weak_ptr<State> weak = state_;
    server.route("POST", Path, api.requireDeviceSession([weak](const RecordedRequest& request, const Device& device) {
        const auto state = weak.lock();
        return state ? syncAckPost(*state, request, device) : Reply::text(503, "Service Unavailable");
    }));
}

void SyncAckModel::addChange(const Device& device, std::int64_t node, const std::string& changeType,
                             std::int64_t syncTime)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->journals[device].push_back({node, changeType, syncTime, false});
}

void SyncAckModel::setSyncedNodes(const Device& device, std::vector<std::int64_t> nodes)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->syncedNodes[device] = std::move(nodes);
}

void SyncAckModel::scriptStatuses(std::vector<int> statuses)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->statuses.assign(statuses.begin(), statuses.end());
}

std::vector<SyncAckModel::Change> SyncAckModel::journal(const Device& device) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const auto found = state_->journals.find(device);
    return found == state_->journals.end() ? std::vector<Change>() : found->second;
}

std::vector<std::string> SyncAckModel::bodies() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->bodies;
}

std::vector<std::string> SyncAckModel::contentTypes() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->contentTypes;
}

} // namespace VelmorTest
