/*
 * Records the audit batches posted to a loopback server and lets a test make those posts fail,
 * hang up or wait. The handler and the accessors share one State, guarded by its mutex; the route
 * keeps just a weak pointer to it, so a post after the model is gone gets 503. A post is counted,
 * then waits if held, then meets the fault, and its body is parsed last.
 */
#include "TestSupport/Loopback/AuditLogModel.h"

#include <nlohmann/json.hpp>

#include "TestSupport/Loopback/HeldReplies.h"

#include <mutex>

namespace VelmorTest {

struct AuditLogModel::State {
    mutable std::mutex mutex;
    Fault fault = Fault::None;
    HeldReplies held;
    int posts = 0;
    int accepted = 0;
    std::vector<std::string> entries;
};

namespace {

Reply auditPost(AuditLogModel::State& state, const RecordedRequest& request)
{
    std::unique_lock<std::mutex> lock(state.mutex);
    ++state.posts;
    // The fault is read after the wait, so a setFault made while a post is held decides that
    // post's answer.
    state.held.waitWhileHeld(lock);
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
    // dump() writes keys in sorted order, so an entry's text can differ from the one sent. An
    // empty array keeps nothing yet still counts as accepted.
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
    // Without this a held handler would keep the server's I/O thread waiting with nobody left to
    // release it.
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
    state_->held.hold();
}

void AuditLogModel::release()
{
    state_->held.release(state_->mutex);
}

bool AuditLogModel::waitingHeld() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->held.waiting();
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
