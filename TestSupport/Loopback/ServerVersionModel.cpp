#include "TestSupport/Loopback/ServerVersionModel.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace VelmorTest {

struct ServerVersionModel::State {
    std::mutex mutex;
    std::condition_variable released;
    std::string version = "9.0.0.0";
    Answer answer = Answer::Version;
    bool held = false;
    int waiting = 0;
};

namespace {

// A held reply gives up after this long, so a test that forgot to release
// does not hold the server until it stops.
constexpr std::chrono::seconds kVersionHoldLimit{120};

} // namespace

ServerVersionModel::ServerVersionModel(LoopbackServer& server) : state_(std::make_shared<State>())
{
    // The route holds the state weakly: the server may outlive the model.
    const std::weak_ptr<State> weak = state_;
    server.route("GET", VersionPath, [weak](const RecordedRequest&) {
        const auto state = weak.lock();
        if (!state)
            return Reply::text(503, "Gone");
        std::unique_lock<std::mutex> lock(state->mutex);
        if (state->held) {
            ++state->waiting;
            state->released.wait_for(lock, kVersionHoldLimit, [&state] { return !state->held; });
            --state->waiting;
        }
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
    release();
}

void ServerVersionModel::setVersion(const std::string& version)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->version = version;
    state_->answer = Answer::Version;
}

void ServerVersionModel::setAnswer(Answer answer)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->answer = answer;
}

void ServerVersionModel::hold()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->held = true;
}

void ServerVersionModel::release()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->held = false;
    }
    state_->released.notify_all();
}

bool ServerVersionModel::waitingHeld() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->waiting > 0;
}

} // namespace VelmorTest
