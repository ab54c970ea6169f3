#include "TestSupport/Loopback/FormAssignmentModel.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace VelmorTest {

struct FormAssignmentModel::State {
    mutable std::mutex mutex;
    RouteFault fault = RouteFault::None;
    std::vector<Received> received;
};

namespace {

Reply assignmentPost(FormAssignmentModel::State& state, const std::string& path, const RecordedRequest& request)
{
    std::lock_guard<std::mutex> lock(state.mutex);
    state.received.push_back({path, request.body});
    if (state.fault != RouteFault::None)
        return routeFaultReply(state.fault);
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object())
        return Reply::text(400, "Bad Request");
    return Reply::text(200, body.dump(), {{"Content-Type", "application/json"}});
}

} // namespace

FormAssignmentModel::FormAssignmentModel(LoopbackServer& server, const DeviceApiModel& api)
    : state_(std::make_shared<State>())
{
    // The routes hold the state, not the model: the server may outlive it.
    std::weak_ptr<State> weak = state_;
    for (const char* path : {ToUserPath, ToCurrentUserPath}) {
        const std::string route = path;
        server.route("POST", route, api.requireSession([weak, route](const RecordedRequest& request) {
            const auto state = weak.lock();
            return state ? assignmentPost(*state, route, request) : Reply::text(503, "Service Unavailable");
        }));
    }
}

FormAssignmentModel::~FormAssignmentModel() = default;

std::vector<FormAssignmentModel::Received> FormAssignmentModel::received() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->received;
}

void FormAssignmentModel::setFault(RouteFault fault)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->fault = fault;
}

} // namespace VelmorTest
