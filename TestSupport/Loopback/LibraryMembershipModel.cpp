#include "TestSupport/Loopback/LibraryMembershipModel.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <utility>

namespace VelmorTest {

struct LibraryMembershipModel::State {
    mutable std::mutex mutex;
    std::set<std::pair<std::int64_t, std::int64_t>> members;
    std::deque<std::function<Reply()>> scripted;

    static Reply json(const nlohmann::json& body)
    {
        return Reply::text(200, body.dump(), {{"Content-Type", "application/json"}});
    }

    Reply remove(const RecordedRequest& request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!scripted.empty()) {
            const std::function<Reply()> answer = std::move(scripted.front());
            scripted.pop_front();
            return answer();
        }
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("libraryId") || !body.contains("channelNodeId")
            || !body["libraryId"].is_number_integer() || !body["channelNodeId"].is_number_integer()) {
            return Reply::text(400, "Expected libraryId and channelNodeId");
        }
        members.erase({body["libraryId"].get<std::int64_t>(), body["channelNodeId"].get<std::int64_t>()});
        return json({{"succeeded", true}});
    }
};

LibraryMembershipModel::LibraryMembershipModel(LoopbackServer& server, const DeviceApiModel& model)
    : state_(std::make_shared<State>())
{
    // The route holds the state, not the model: the server may outlive it.
    const std::weak_ptr<State> weak = state_;
    server.route("POST", RemoveNodeFromLibraryPath, model.requireSession([weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        return state ? state->remove(request) : Reply::text(503, "Gone");
    }));
}

LibraryMembershipModel::~LibraryMembershipModel() = default;

void LibraryMembershipModel::addMember(std::int64_t libraryId, std::int64_t channelNodeId)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->members.insert({libraryId, channelNodeId});
}

bool LibraryMembershipModel::isMember(std::int64_t libraryId, std::int64_t channelNodeId) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->members.count({libraryId, channelNodeId}) != 0;
}

void LibraryMembershipModel::refuseNext(const std::string& message)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->scripted.push_back([message] { return State::json({{"succeeded", false}, {"message", message}}); });
}

void LibraryMembershipModel::answerNextWithEmptyObject()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->scripted.push_back([] { return State::json(nlohmann::json::object()); });
}

void LibraryMembershipModel::answerNextWithStatus(int status, const std::string& errorText)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->scripted.push_back(
        [status, errorText] { return Reply::text(status, "Scripted failure", {{"Warning", errorText}}); });
}

} // namespace VelmorTest
