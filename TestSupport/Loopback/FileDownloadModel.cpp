#include "TestSupport/Loopback/FileDownloadModel.h"

#include <openssl/evp.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace VelmorTest {

struct FileDownloadModel::State {
    mutable std::mutex mutex;
    std::condition_variable gateChanged;
    bool gateOpen = true;
    bool ending = false;
    int held = 0;
    std::map<std::int64_t, std::string> documents;
    // Per document, in the order scripted: a status, or a fault of the
    // document's own answer.
    struct Step {
        int status = 0;
        std::optional<Fault> fault;
    };
    std::map<std::int64_t, std::deque<Step>> script;
    std::map<std::int64_t, std::vector<int>> answers;
    std::map<std::int64_t, std::vector<std::string>> ifNoneMatch;
    std::vector<std::int64_t> order;
    std::size_t pieceSize = 0;
    std::chrono::milliseconds pause{0};
};

namespace {

std::string fileDownloadUnquoted(std::string tag)
{
    if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') {
        return tag.substr(1, tag.size() - 2);
    }
    return tag;
}

Reply fileDownloadAnswer(FileDownloadModel::State& state, const RecordedRequest& request)
{
    const std::string target = request.target.substr(0, request.target.find('?'));
    std::int64_t id = 0;
    try {
        id = std::stoll(target.substr(std::string(FileDownloadModel::FilePrefix).size()));
    } catch (const std::exception&) {
        return Reply::text(404, "Not Found");
    }
    state.order.push_back(id);
    const std::string condition = request.header("If-None-Match").value_or("");
    state.ifNoneMatch[id].push_back(condition);
    std::vector<int>& answers = state.answers[id];

    std::optional<FileDownloadModel::Fault> fault;
    if (auto scripted = state.script.find(id); scripted != state.script.end() && !scripted->second.empty()) {
        const FileDownloadModel::State::Step step = scripted->second.front();
        scripted->second.pop_front();
        fault = step.fault;
        if (!fault) {
            answers.push_back(step.status);
            if (step.status == 0) {
                Reply reply;
                reply.closeWithoutAnswer = true;
                return reply;
            }
            return Reply::text(step.status, "scripted");
        }
    }
    const auto document = state.documents.find(id);
    if (document == state.documents.end()) {
        answers.push_back(404);
        return Reply::text(404, "Not Found");
    }
    const std::string& bytes = document->second;
    const std::string tag = FileDownloadModel::sha1Hex(bytes);
    if (!condition.empty() && fileDownloadUnquoted(condition) == tag) {
        answers.push_back(304);
        Reply reply;
        reply.status = 304;
        reply.headers = {{"ETag", "\"" + tag + "\""}};
        return reply;
    }
    Reply reply;
    reply.status = 200;
    reply.headers = {{"Content-Type", "application/octet-stream"},
                     {"ETag", "\"" + tag + "\""},
                     {"Velmor-Probable-Size", std::to_string(bytes.size())}};
    reply.body = bytes;
    reply.pieceSize = state.pieceSize;
    reply.pause = state.pause;
    answers.push_back(200);
    if (fault) {
        answers.back() = -1;
        if (*fault == FileDownloadModel::Fault::CutOffBody) {
            reply.closeAfter = bytes.size() / 2;
        } else {
            for (char& byte : reply.body) {
                byte = static_cast<char>(byte ^ 0x5a);
            }
        }
    }
    return reply;
}

// A closed gate holds the answer, made once it opens, without holding the
// server's other connections.
Reply fileDownloadGet(const std::shared_ptr<FileDownloadModel::State>& state, const RecordedRequest& request)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    if (state->gateOpen) {
        return fileDownloadAnswer(*state, request);
    }
    ++state->held;
    state->gateChanged.notify_all();
    const std::weak_ptr<FileDownloadModel::State> weak = state;
    Reply reply;
    reply.held = std::make_shared<const Reply::Hold>(Reply::Hold{
        [weak] {
            const auto held = weak.lock();
            if (!held) {
                return true;
            }
            std::lock_guard<std::mutex> lock(held->mutex);
            return held->gateOpen || held->ending;
        },
        [weak, request] {
            const auto held = weak.lock();
            if (!held) {
                return Reply::text(503, "Service Unavailable");
            }
            std::lock_guard<std::mutex> lock(held->mutex);
            --held->held;
            return fileDownloadAnswer(*held, request);
        }});
    return reply;
}

} // namespace

FileDownloadModel::FileDownloadModel(LoopbackServer& server, const DeviceApiModel& model)
    : state_(std::make_shared<State>())
{
    // The route holds the state, not the model: the server may outlive it.
    std::weak_ptr<State> weak = state_;
    server.route("GET", std::string(FilePrefix) + "*", model.requireSession([weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        return state ? fileDownloadGet(state, request) : Reply::text(503, "Service Unavailable");
    }));
}

FileDownloadModel::~FileDownloadModel()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->ending = true;
    state_->gateChanged.notify_all();
}

std::string FileDownloadModel::sha1Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
    static const char* const digits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0f];
    }
    return hex;
}

void FileDownloadModel::setDocument(std::int64_t id, std::string bytes)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->documents[id] = std::move(bytes);
}

void FileDownloadModel::scriptStatuses(std::int64_t id, std::vector<int> statuses)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (int status : statuses) {
        state_->script[id].push_back({status, std::nullopt});
    }
}

void FileDownloadModel::scriptFault(std::int64_t id, Fault fault)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->script[id].push_back({0, fault});
}

void FileDownloadModel::closeGate()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->gateOpen = false;
}

void FileDownloadModel::openGate()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->gateOpen = true;
    state_->gateChanged.notify_all();
}

bool FileDownloadModel::waitForHeldAnswer()
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->gateChanged.wait_for(lock, std::chrono::seconds(20), [this] { return state_->held > 0; });
}

void FileDownloadModel::setPace(std::size_t pieceSize, std::chrono::milliseconds pause)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->pieceSize = pieceSize;
    state_->pause = pause;
}

std::vector<int> FileDownloadModel::answers(std::int64_t id) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const auto found = state_->answers.find(id);
    return found == state_->answers.end() ? std::vector<int>() : found->second;
}

std::vector<std::string> FileDownloadModel::ifNoneMatch(std::int64_t id) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const auto found = state_->ifNoneMatch.find(id);
    return found == state_->ifNoneMatch.end() ? std::vector<std::string>() : found->second;
}

std::vector<std::int64_t> FileDownloadModel::requestOrder() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->order;
}

} // namespace VelmorTest
