#include "TestSupport/Loopback/SyncLibrariesModel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

namespace VelmorTest {

struct SyncLibrariesModel::State {
    mutable std::mutex mutex;
    std::map<std::int64_t, nlohmann::json> libraries;
    std::vector<std::int64_t> synced;
    std::deque<Reply> listReplies;
    std::vector<Change> journal;
    std::vector<std::string> statusChangeBodies;
    int listRequests = 0;
};

namespace {

Reply syncLibrariesList(SyncLibrariesModel::State& state)
{
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.listRequests;
    if (!state.listReplies.empty()) {
        Reply reply = state.listReplies.front();
        state.listReplies.pop_front();
        return reply;
    }
    nlohmann::json list = nlohmann::json::array();
    for (std::int64_t id : state.synced) {
        const auto found = state.libraries.find(id);
        if (found != state.libraries.end()) {
            list.push_back(found->second);
        }
    }
    return Reply::text(200, list.dump(), {{"Content-Type", "application/json"}});
}

Reply syncLibrariesChangeStatus(SyncLibrariesModel::State& state, const RecordedRequest& request)
{
    std::lock_guard<std::mutex> lock(state.mutex);
    state.statusChangeBodies.push_back(request.body);
    if (request.header("Content-Type").value_or("").rfind("application/json", 0) != 0) {
        return Reply::text(415, "Unsupported Media Type");
    }
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("libraryId") || !body["libraryId"].is_number_integer()
        || !body.contains("shouldSync") || !body["shouldSync"].is_boolean()) {
        return Reply::text(400, "Bad Request");
    }
    const auto id = body["libraryId"].get<std::int64_t>();
    const auto library = state.libraries.find(id);
    if (library == state.libraries.end()) {
        return Reply::text(404, "Not Found");
    }
    const bool shouldSync = body["shouldSync"].get<bool>();
    const auto at = std::find(state.synced.begin(), state.synced.end(), id);
    const bool isSynced = at != state.synced.end();
    if (shouldSync != isSynced) {
        if (shouldSync) {
            state.synced.push_back(id);
        } else {
            state.synced.erase(at);
        }
        const nlohmann::json& record = library->second;
        if (record.contains("libraryChannelNodes") && record["libraryChannelNodes"].is_array()) {
            for (const auto& member : record["libraryChannelNodes"]) {
                const auto node = member.value("channelNodeId", std::int64_t{0});
                state.journal.push_back({node, shouldSync ? "add" : "delete"});
            }
        }
    }
    return Reply::text(200, "{}", {{"Content-Type", "application/json"}});
}

} // namespace

SyncLibrariesModel::SyncLibrariesModel(LoopbackServer& server, const DeviceApiModel& api)
    : state_(std::make_shared<State>())
{
    // The routes hold the state, not the model: the server may outlive it.
    std::weak_ptr<State> weak = state_;
    server.route("GET", LibrariesPath, api.requireSession([weak](const RecordedRequest&) {
        const auto state = weak.lock();
        return state ? syncLibrariesList(*state) : Reply::text(503, "Service Unavailable");
    }));
    server.route("POST", ChangeSyncStatusPath, api.requireSession([weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        return state ? syncLibrariesChangeStatus(*state, request) : Reply::text(503, "Service Unavailable");
    }));
}

void SyncLibrariesModel::setLibrary(const std::string& recordJson)
{
    const nlohmann::json record = nlohmann::json::parse(recordJson);
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->libraries[record.at("id").get<std::int64_t>()] = record;
}

void SyncLibrariesModel::dropLibrary(std::int64_t id)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->libraries.erase(id);
    state_->synced.erase(std::remove(state_->synced.begin(), state_->synced.end(), id), state_->synced.end());
}

void SyncLibrariesModel::setSynced(std::vector<std::int64_t> ids)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->synced = std::move(ids);
}

std::vector<std::int64_t> SyncLibrariesModel::synced() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->synced;
}

void SyncLibrariesModel::scriptListReplies(std::vector<Reply> replies)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->listReplies.assign(replies.begin(), replies.end());
}

std::vector<SyncLibrariesModel::Change> SyncLibrariesModel::journal() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->journal;
}

std::vector<std::string> SyncLibrariesModel::statusChangeBodies() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->statusChangeBodies;
}

int SyncLibrariesModel::listRequests() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->listRequests;
}

std::string SyncLibrariesModel::record(std::int64_t id, const std::string& name,
                                       const std::vector<std::int64_t>& channelNodes, const std::string& libraryType,
                                       const std::string& uuid)
{
    nlohmann::json record = {{"id", id}, {"name", name}};
    if (!libraryType.empty()) {
        record["libraryType"] = libraryType;
    }
    if (!uuid.empty()) {
        record["uuid"] = uuid;
    }
    nlohmann::json members = nlohmann::json::array();
    for (std::int64_t node : channelNodes) {
        members.push_back({{"channelNodeId", node}});
    }
    record["libraryChannelNodes"] = members;
    return record.dump();
}

} // namespace VelmorTest
