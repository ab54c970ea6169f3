#include "TestSupport/Loopback/LibrarySizeModel.h"

#include <map>
#include <mutex>

namespace VelmorTest {

struct LibrarySizeModel::State {
    std::mutex mutex;
    std::map<std::string, std::string> answers; // by the node id's text
};

LibrarySizeModel::LibrarySizeModel(LoopbackServer& server, const DeviceApiModel& model)
    : state_(std::make_shared<State>())
{
    // The route holds the state, not the model: the server may outlive it.
    const std::weak_ptr<State> weak = state_;
    const std::string prefix = SizePrefix;
    server.route("GET", prefix + "*", model.requireSession([weak, prefix](const RecordedRequest& request) {
        const auto state = weak.lock();
        if (!state)
            return Reply::text(503, "Gone");
        std::lock_guard<std::mutex> lock(state->mutex);
        const auto found = state->answers.find(request.target.substr(prefix.size()));
        if (found == state->answers.end())
            return Reply::text(404, "No such node");
        return Reply::text(200, found->second, {{"Content-Type", "application/json"}});
    }));
}

LibrarySizeModel::~LibrarySizeModel() = default;

void LibrarySizeModel::setAnswer(std::int64_t nodeId, const std::string& json)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->answers[std::to_string(nodeId)] = json;
}

} // namespace VelmorTest
