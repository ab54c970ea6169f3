#include "TestSupport/Loopback/DeviceLibrariesModel.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace VelmorTest {

struct DeviceLibrariesModel::State {
    std::mutex mutex;
    std::condition_variable released;
    bool holdFetches = false;
    std::vector<std::string> libraries;
    std::map<std::string, std::deque<int>> statuses; // by endpoint
    std::string errorText;
    std::string saveAnswer = R"({"succeeded": true, "id": 901})";
    bool deleteUnknown = false;
    ChoicesListener choicesListener;

    // The scripted status of the endpoint's next request, if any; under the
    // lock.
    std::optional<Reply> scripted(const std::string& endpoint)
    {
        auto found = statuses.find(endpoint);
        if (found == statuses.end() || found->second.empty())
            return std::nullopt;
        const int status = found->second.front();
        found->second.pop_front();
        return Reply::text(status, "Scripted failure", {{"Warning", errorText}});
    }

    static Reply json(std::string body) { return Reply::text(200, std::move(body), {{"Content-Type", "application/json"}}); }

    Reply getLibraries()
    {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait_for(lock, std::chrono::seconds(30), [this] { return !holdFetches; });
        if (auto reply = scripted(GetLibrariesPath))
            return *reply;
        nlohmann::json array = nlohmann::json::array();
        for (const std::string& text : libraries)
            array.push_back(nlohmann::json::parse(text));
        return json(array.dump());
    }

    Reply updateLibraries(const RecordedRequest& request)
    {
        std::vector<std::pair<std::int64_t, bool>> changed;
        ChoicesListener listener;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (auto reply = scripted(UpdateLibrariesPath))
                return *reply;
            const nlohmann::json updates = nlohmann::json::parse(request.body, nullptr, false);
            if (!updates.is_array())
                return Reply::text(400, "Not a list of libraries");
            for (const nlohmann::json& update : updates) {
                if (!update.is_object() || !update.contains("id") || !update["id"].is_string()
                    || !update.contains("onDevice") || !update["onDevice"].is_boolean())
                    continue;
                for (std::string& text : libraries) {
                    nlohmann::json library = nlohmann::json::parse(text);
                    if (!library.contains("id") || library["id"].dump() != update["id"].get<std::string>())
                        continue;
                    const bool onDevice = update["onDevice"].get<bool>();
                    if (library.value("onDevice", false) != onDevice && library["id"].is_number_integer())
                        changed.emplace_back(library["id"].get<std::int64_t>(), onDevice);
                    library["onDevice"] = onDevice;
                    text = library.dump();
                }
            }
            listener = choicesListener;
        }
        // Outside the lock: the listener may ask this model again.
        if (listener) {
            for (const auto& [id, onDevice] : changed)
                listener(id, onDevice);
        }
        return Reply::text(200, "");
    }
};

DeviceLibrariesModel::DeviceLibrariesModel(LoopbackServer& server, const DeviceApiModel& model)
    : state_(std::make_shared<State>())
{
    // The routes hold the state, not the model: the server may outlive it.
    const std::weak_ptr<State> weak = state_;
    const auto serve = [weak](std::string endpoint, std::function<Reply(State&, const RecordedRequest&)> answer) {
        return [weak, endpoint = std::move(endpoint), answer = std::move(answer)](const RecordedRequest& request) {
            const auto state = weak.lock();
            if (!state)
                return Reply::text(503, "Gone");
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                if (endpoint != GetLibrariesPath && endpoint != UpdateLibrariesPath) {
                    if (auto reply = state->scripted(endpoint))
                        return *reply;
                }
            }
            return answer(*state, request);
        };
    };
    server.route("GET", GetLibrariesPath,
                 model.requireSession(serve(GetLibrariesPath, [](State& state, const RecordedRequest&) {
                     return state.getLibraries();
                 })));
    server.route("POST", UpdateLibrariesPath,
                 model.requireSession(serve(UpdateLibrariesPath, [](State& state, const RecordedRequest& request) {
                     return state.updateLibraries(request);
                 })));
    server.route("GET", std::string(RemoveLibraryPrefix) + "*",
                 model.requireSession(serve(RemoveLibraryPrefix, [](State&, const RecordedRequest&) {
                     return Reply::text(200, "");
                 })));
    server.route("POST", SaveLibraryPath,
                 model.requireSession(serve(SaveLibraryPath, [](State& state, const RecordedRequest&) {
                     std::lock_guard<std::mutex> lock(state.mutex);
                     return state.saveAnswer.empty() ? Reply::text(200, "") : State::json(state.saveAnswer);
                 })));
    server.route("GET", std::string(DeleteLibraryPrefix) + "*",
                 model.requireSession(serve(DeleteLibraryPrefix, [](State& state, const RecordedRequest&) {
                     std::lock_guard<std::mutex> lock(state.mutex);
                     if (state.deleteUnknown)
                         return Reply::text(404, "Not Found");
                     return State::json(R"({"succeeded": true})");
                 })));
    for (const char* path : {AddNodeToLibraryPath, ChangeSyncStatusPath}) {
        server.route("POST", path, model.requireSession(serve(path, [](State&, const RecordedRequest&) {
                         return Reply::text(200, "");
                     })));
    }
}

DeviceLibrariesModel::~DeviceLibrariesModel()
{
    releaseLibraryFetches();
}

void DeviceLibrariesModel::setLibraries(std::vector<std::string> libraryObjects)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->libraries = std::move(libraryObjects);
}

std::vector<std::string> DeviceLibrariesModel::libraries() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->libraries;
}

void DeviceLibrariesModel::holdLibraryFetches()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->holdFetches = true;
}

void DeviceLibrariesModel::releaseLibraryFetches()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->holdFetches = false;
    }
    state_->released.notify_all();
}

void DeviceLibrariesModel::scriptStatuses(const std::string& endpoint, std::vector<int> statuses,
                                          const std::string& errorText)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::deque<int>& queue = state_->statuses[endpoint];
    queue.insert(queue.end(), statuses.begin(), statuses.end());
    state_->errorText = errorText;
}

void DeviceLibrariesModel::setSaveLibraryAnswer(const std::string& json)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->saveAnswer = json;
}

void DeviceLibrariesModel::setChoicesListener(ChoicesListener listener)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->choicesListener = std::move(listener);
}

void DeviceLibrariesModel::setDeleteUnknown(bool unknown)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->deleteUnknown = unknown;
}

std::string DeviceLibrariesModel::library(std::int64_t id, const std::string& name, std::int64_t size)
{
    return nlohmann::json{{"name", name},         {"id", id},          {"size", size},      {"onDevice", false},
                          {"forcedSync", false}, {"sharedBy", false}, {"sharedWith", false}}
        .dump();
}

} // namespace VelmorTest
