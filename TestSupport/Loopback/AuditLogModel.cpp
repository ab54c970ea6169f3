#include "TestSupport/Loopback/AuditLogModel.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>

namespace VelmorTest {

struct AuditLogModel::State {
    mutable std::mutex mutex;
    std::condition_variable released;
    Fault fault = Fault::None;
    bool held = false;
    int waiting = 0;
    int posts = 0;
    int accepted = 0;
    std::vector<std::string> entries;
};

namespace {

// A held reply gives up after this long, so a test that forgot to release
// does not hold the server until it stops.
constexpr std::chrono::seconds kAuditHoldLimit{120};

Reply auditPost(AuditLogModel::State& state, const RecordedRequest& request)
{
    std::unique_lock<std::mutex> lock(state.mutex);
    ++state.posts;
    if (state.held) {
        ++state.waiting;
        state.released.wait_for(lock, kAuditHoldLimit, [&state] { return !state.held; });
        --state.waiting;
    }
    if (state.fault == AuditLogModel::Fault::ServerError)
        return Reply::text(500, "Internal Server Error");
    if (state.fault == AuditLogModel::Fault::CloseWithoutAnswer) {
        Reply reply;
        reply.closeWithoutAnswer = true;
        return reply;
    }
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("auditLogs") || !body["auditLogs"].is_array())
        return Reply::text(400, "Bad Request");
    for (const auto& entry : body["auditLogs"])
        state.entries.push_back(entry.dump());
    ++state.accepted;
    return Reply::text(200, "{}", {{"Content-Type", "application/json"}});
}

} // namespace

AuditLogModel::AuditLogModel(LoopbackServer& server, const DeviceApiModel& api) : state_(std::make_shared<State>())
{
    // The route holds the state, not the model: the server may outlive it.
    std::weak_ptr<State> weak = state_;
    server.route("POST", Path, api.requireSession([weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        return state ? auditPost(*state, request) : Reply::text(503, "Service Unavailable");
    }));
}

AuditLogModel::~AuditLogModel()
{
    release();
}

void AuditLogModel::setFault(Fault fault)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->fault = fault;
}

void AuditLogModel::hold()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->held = true;
}

void AuditLogModel::release()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->held = false;
    }
    state_->released.notify_all();
}

bool AuditLogModel::waitingHeld() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->waiting > 0;
}

std::vector<std::string> AuditLogModel::entries() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->entries;
}

int AuditLogModel::acceptedBatches() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->accepted;
}

int AuditLogModel::posts() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->posts;
}

} // namespace VelmorTest
