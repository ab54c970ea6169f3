/*
 * Answers a GET route with a version text, or with a failure chosen by the test. The handler first
 * waits while replies are held, then looks at the fault, then at the answer kind, all read from a
 * State shared with the setters under one mutex. Since the wait comes first, a change made while a
 * request is held shows in that request's reply.
 */
#include "TestSupport/Loopback/ServerVersionModel.h"

#include <nlohmann/json.hpp>

#include "TestSupport/Loopback/HeldReplies.h"

#include <mutex>

namespace VelmorTest {

struct ServerVersionModel::State {
    std::mutex mutex;
    std::string version = "9.0.0.0";
    Answer answer = Answer::Version;
    RouteFault fault = RouteFault::None;
    HeldReplies held;
};

ServerVersionModel::ServerVersionModel(LoopbackServer& server) : state_(std::make_shared<State>())
{
    // The route holds the state weakly: the server may outlive the model.
    const std::weak_ptr<State> weak = state_;
    server.route("GET", VersionPath, [weak](const RecordedRequest&) {
        const auto state = weak.lock();
        if (!state)
            return Reply::text(503, "Gone");
        std::unique_lock<std::mutex> lock(state->mutex);
        state->held.waitWhileHeld(lock);
        // A fault hides the answer kind without changing it, so the earlier answer is back once
        // the fault is None.
        if (state->fault != RouteFault::None)
            return routeFaultReply(state->fault);
        switch (state->answer) {
        case Answer::NotFound:
            return Reply::text(404, "Not found");
        case Answer::WithoutVersion:
            return Reply::text(200, "{}", {{"Content-Type", "application/json"}});
        case Answer::Version:
        default:
            return Reply::text(200, nlohmann::json{{"serverVersion", state->version}}.dump(),
                               {{"Content-Type", "application/json"}});
        }
    });
}

ServerVersionModel::~ServerVersionModel()
{
    // Wakes a held handler, which then finishes on the State that its own shared pointer keeps
    // alive.
    release();
}

void ServerVersionModel::setVersion(const std::string& version)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->version = version;
    // Undoes an earlier NotFound or WithoutVersion, so that the new version is really sent; a
    // fault stays in force.
    state_->answer = Answer::Version;
}

void ServerVersionModel::setAnswer(Answer answer)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->answer = answer;
}

void ServerVersionModel::setFault(RouteFault fault)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->fault = fault;
}

void ServerVersionModel::hold()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->held.hold();
}

void ServerVersionModel::release()
{
    state_->held.release(state_->mutex);
}

bool ServerVersionModel::waitingHeld() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->held.waiting();
}

} // namespace VelmorTest
