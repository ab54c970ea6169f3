/*
 * Plays the upload side of a device server, keeping documents, received posts and scripted answers
 * in memory. The constructor registers routes that turn a weak pointer into the shared State for
 * the length of one request. An upload post goes through uploadPost, which works down a fixed
 * ladder of scripted status, scripted refusal, malformed body, unknown document, conflict and
 * check-in questions; the first that applies gives the answer, and storing comes last. The node
 * route reads the same documents back with their hashes. Setters and getters share one mutex with
 * the handlers.
 */
#include "TestSupport/Loopback/UploadModel.h"

#include "TestSupport/Loopback/FormRecoveryModel.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include <cctype>
#include <deque>
#include <mutex>

namespace VelmorTest {

// The mutex guards every other field and is not recursive, so code that holds it must not call the
// model's public methods that lock, nor the upload listener.
struct UploadModel::State {
    mutable std::mutex mutex;
    std::vector<Document> documents;
    std::deque<int> statuses;
    std::vector<Post> posts;
    std::vector<std::string> journal;
    bool askForUserInput = false;
    std::vector<std::string> fieldClasses{"LOG_MESSAGE"};
    std::optional<UploadModel::Refusal> refusal;
    bool upperCaseHashes = false;
    // Created documents count up from here without a look at the ids passed to addDocument, so
    // those have to stay clear of this range.
    std::int64_t nextId = 9000;
    std::function<void(const Document&)> uploadListener;
};

namespace {

// Refusals go out with HTTP 200 as well; the client learns the outcome from the body. A null
// requiredFields leaves its key out, while an empty array still sends it.
Reply uploadReply(bool success, bool retryOverwrite, bool updateAction, std::int64_t channelNodeId,
                  const std::string& message, const nlohmann::json& requiredFields = nullptr)
{
    nlohmann::json body;
    body["result"] = success ? "OK" : "FAILED";
    body["message"] = message;
    body["success"] = success;
    body["retryOverwrite"] = retryOverwrite;
    body["updateAction"] = updateAction;
    body["channelNodeId"] = channelNodeId;
    if (!requiredFields.is_null()) {
        body["userInputFieldsRequired"] = requiredFields;
    }
    return Reply::text(200, body.dump(), {{"Content-Type", "application/json"}});
}

// Gives 0 when the handle is absent, is not an object or has no "id"; callers read 0 as "no
// document" or "no parent".
std::int64_t uploadHandleId(const nlohmann::json& info, const char* key)
{
    const auto found = info.find(key);
    if (found == info.end() || !found->is_object() || !found->contains("id")) {
        return 0;
    }
    return (*found)["id"].get<std::int64_t>();
}

// An accepted upload leaves a copy of its document in `accepted`.
Reply uploadPost(UploadModel::State& state, const RecordedRequest& request, bool uploadPhase,
                 std::optional<UploadModel::Document>& accepted)
{
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<FormRecoveryModel::Part> parts;
    const bool wellFormed = FormRecoveryModel::decode(request.body, parts);
    UploadModel::Post post;
    post.path = request.target;
    for (const FormRecoveryModel::Part& part : parts) {
        post.partNames.push_back(part.name);
        if (part.name == "file-info") {
            post.fileInfo = part.bytes;
        } else if (part.name == "file-data") {
            post.fileData = part.bytes;
        }
    }
    // Recorded before any answer is chosen, so posts() also shows requests that were dropped,
    // refused or malformed.
    state.posts.push_back(post);
    int status = -1;
    if (!state.statuses.empty()) {
        // Each post takes one entry, a negative one included: that uses up its turn and falls
        // through to the usual handling. With {500, -1} the first post gets 500 and the second is
        // answered normally.
        status = state.statuses.front();
        state.statuses.pop_front();
    }
    if (status >= 0) {
        if (status == 0) {
            Reply reply;
            reply.closeWithoutAnswer = true;
            return reply;
        }
        return Reply::text(status, "scripted");
    }
    // With exceptions switched off, bad or empty JSON gives a discarded value that is not an
    // object, which the checks below rely on.
    const nlohmann::json info = nlohmann::json::parse(post.fileInfo, nullptr, false);
    if (state.refusal) {
        const UploadModel::Refusal refusal = *state.refusal;
        // Cleared on use, so one refusal answers one post. A scripted status returns earlier and
        // leaves the refusal waiting for the next post.
        state.refusal.reset();
        const std::int64_t id = info.is_object() ? std::max<std::int64_t>(uploadHandleId(info, "nodeId"), 0) : 0;
        return uploadReply(false, refusal.retryOverwrite, refusal.updateAction, id, refusal.message);
    }
    // A pre-upload may carry any number of parts; the upload phase needs exactly two.
    if (!wellFormed || !info.is_object() || (uploadPhase && post.partNames.size() != 2)) {
        return Reply::text(400, "Bad Request");
    }
    // A form instance made on the device (negative id) is a new submission.
    const std::int64_t nodeId = std::max<std::int64_t>(uploadHandleId(info, "nodeId"), 0);
    // Points into state.documents, so it holds only while that vector does not grow; the update
    // branch returns before the push_back that creates a document.
    UploadModel::Document* document = nullptr;
    for (UploadModel::Document& candidate : state.documents) {
        if (nodeId != 0 && candidate.id == nodeId) {
            document = &candidate;
        }
    }
    if (nodeId != 0 && !document) {
        return uploadReply(false, false, true, nodeId, "No such document");
    }
    // A missing "ancestorHash" reads as "", which cannot equal a 40-digit hash and so counts as a
    // conflict. The comparison is exact, against lower-case hex. back() needs at least one
    // version, which both addDocument and the create branch supply.
    if (document && info.value("behaviourOnConflict", "") == "Ask"
        && info.value("ancestorHash", "") != UploadModel::sha1Hex(document->versions.back().bytes)) {
        return uploadReply(false, true, true, nodeId, "The document was changed on the server");
    }
    // Just the presence of "userResponses" is tested, not what it holds. This comes after the
    // conflict test, so a stale update hears of the conflict first.
    if (state.askForUserInput && !info.contains("userResponses")) {
        nlohmann::json fields = nlohmann::json::array();
        for (const std::string& fieldClass : state.fieldClasses) {
            fields.push_back({{"fieldClass", fieldClass}});
        }
        return uploadReply(false, false, document != nullptr, nodeId, "Check-in details are needed", fields);
    }
    // A pre-upload has now passed the same checks as an upload would, and stops before anything is
    // stored.
    if (!uploadPhase) {
        return uploadReply(true, false, document != nullptr, nodeId, "Ready");
    }
    if (document) {
        document->versions.push_back({post.fileData, post.fileInfo});
        state.journal.push_back("update " + std::to_string(document->id));
        // Copied after the new version is added, so the listener sees it as the last one.
        accepted = *document;
        return uploadReply(true, false, true, document->id, "Updated");
    }
    UploadModel::Document created;
    created.id = state.nextId++;
    created.parent = uploadHandleId(info, "parentNodeId");
    created.name = info.value("name", "");
    created.versions.push_back({post.fileData, post.fileInfo});
    state.documents.push_back(created);
    state.journal.push_back("create " + std::to_string(created.id));
    accepted = created;
    return uploadReply(true, false, false, created.id, "Created");
}

Reply uploadChannelNode(UploadModel::State& state, const RecordedRequest& request)
{
    std::lock_guard<std::mutex> lock(state.mutex);
    const std::string prefix = "/device/ChannelNode/";
    std::int64_t id = 0;
    // Catches both a target shorter than the prefix, where substr throws, and an id that stoll
    // cannot read or that is out of range.
    try {
        id = std::stoll(request.target.substr(prefix.size()));
    } catch (const std::exception&) {
        return Reply::text(400, "Bad Request");
    }
    for (const UploadModel::Document& document : state.documents) {
        if (document.id == id) {
            nlohmann::json body;
            body["id"] = id;
            body["name"] = document.name;
            // The same digest uploadPost compares "ancestorHash" with; upper-casing below changes
            // this answer alone.
            std::string hash = UploadModel::sha1Hex(document.versions.back().bytes);
            if (state.upperCaseHashes) {
                std::transform(hash.begin(), hash.end(), hash.begin(), [](unsigned char c) { return std::toupper(c); });
            }
            body["latestFileHash"] = hash;
            return Reply::text(200, body.dump(), {{"Content-Type", "application/json"}});
        }
    }
    return Reply::text(404, "Not Found");
}

} // namespace

UploadModel::UploadModel(LoopbackServer& server, const DeviceApiModel& api, NodeReplies nodeReplies)
    : state_(std::make_shared<State>())
{
    // The routes hold the state, not the model: the server may outlive it.
    const std::weak_ptr<State> weak = state_;
    for (const bool uploadPhase : {false, true}) {
        server.route("POST", uploadPhase ? "/device/upload" : "/device/preupload",
                     api.requireSession([weak, uploadPhase](const RecordedRequest& request) {
                         // Holding the shared pointer keeps the State alive until the handler
                         // returns, even if the model is destroyed meanwhile.
                         const auto state = weak.lock();
                         if (!state) {
                             return Reply::text(503, "Service Unavailable");
                         }
                         std::optional<Document> accepted;
                         Reply reply = uploadPost(*state, request, uploadPhase, accepted);
                         // Copied under the lock but called after its release, so that a listener
                         // may call documents() or a setter without deadlock.
                         std::function<void(const Document&)> listener;
                         {
                             std::lock_guard<std::mutex> lock(state->mutex);
                             listener = state->uploadListener;
                         }
                         // Runs before the reply is handed back, so whatever the listener updates
                         // is in place before the client can read the answer.
                         if (accepted && listener) {
                             listener(*accepted);
                         }
                         return reply;
                     }));
    }
    if (nodeReplies == NodeReplies::LeftToOthers) {
        return;
    }
    server.route("GET", "/device/ChannelNode/*", api.requireSession([weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        return state ? uploadChannelNode(*state, request) : Reply::text(503, "Service Unavailable");
    }));
}

// Adds the document without a journal line or a listener call, and with an empty file-info text
// for its first version.
void UploadModel::addDocument(std::int64_t id, std::int64_t parent, const std::string& name, const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->documents.push_back({id, parent, name, {{bytes, ""}}});
}

void UploadModel::setUploadListener(std::function<void(const Document&)> listener)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->uploadListener = std::move(listener);
}

void UploadModel::askForUserInput(bool ask)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->askForUserInput = ask;
}

void UploadModel::askForFields(std::vector<std::string> fieldClasses)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->fieldClasses = std::move(fieldClasses);
}

// One refusal can wait at a time; a second call before the next post replaces the first.
void UploadModel::scriptRefusal(Refusal refusal)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->refusal = std::move(refusal);
}

void UploadModel::answerHashesInUpperCase(bool upper)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->upperCaseHashes = upper;
}

// Replaces whatever is left of an earlier script rather than adding to it; an empty list ends
// scripting.
void UploadModel::scriptStatuses(std::vector<int> statuses)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->statuses.assign(statuses.begin(), statuses.end());
}

// Returns a snapshot copied under the lock, which later uploads do not change.
std::vector<UploadModel::Document> UploadModel::documents() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->documents;
}

std::vector<UploadModel::Post> UploadModel::posts() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->posts;
}

std::vector<std::string> UploadModel::journal() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->journal;
}

std::string UploadModel::sha1Hex(const std::string& bytes)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char* const hex = "0123456789abcdef";
    std::string text;
    // Writes the high four bits first: byte 0xA9 gives "a9", and the 20 digest bytes give 40
    // digits.
    for (unsigned char byte : digest) {
        text += hex[byte >> 4];
        text += hex[byte & 0xf];
    }
    return text;
}

} // namespace VelmorTest
