/*
 * Answers browse and search requests of a loopback server from listings a test fills in. Both
 * routes check the session, wait while replies are held, and then build the reply from the State
 * they share with the model's setters. Each listing carries a version that forms its ETag, and
 * setListing and renewETag raise it so that a client's If-None-Match stops matching. The State has
 * one non-recursive mutex that its own methods lock, so they must be called without it.
 */
#include "TestSupport/Loopback/BrowseModel.h"

#include "TestSupport/Loopback/HeldReplies.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace VelmorTest {

struct BrowseModel::State {
    struct Listing {
        std::vector<std::string> nodes;
        int version = 0;
        // Taken from the front, one per request, before the nodes are looked at. errorText is
        // shared by the whole queue, so a second scriptFailures also rewords the statuses still
        // waiting.
        std::deque<int> failures;
        std::string errorText;
    };

    std::mutex mutex;
    HeldReplies held;
    std::map<std::string, Listing> listings;
    std::vector<std::string> searchBodies;
    std::function<std::vector<std::string>(const std::string&)> searchAnswer;
    int searchAnswers = 0;

    // The quotes are part of the tag: listing Library/7 at version 2 gives "Library/7-v2", quotes
    // included. So a real tag is not empty, and the empty text can stand for an unknown listing.
    static std::string etag(const std::string& listing, int version)
    {
        return "\"" + listing + "-v" + std::to_string(version) + "\"";
    }

    std::string etagOf(const std::string& listing)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = listings.find(listing);
        return found == listings.end() ? std::string() : etag(listing, found->second.version);
    }

    // Locks just for the wait; answer() takes the mutex afresh, so a listing changed during the
    // hold shows in the released reply.
    void waitWhileHeld()
    {
        std::unique_lock<std::mutex> lock(mutex);
        held.waitWhileHeld(lock);
    }

    // The search answer's listing for the body's term; none when no answer
    // is set.
    std::optional<Reply> answerSearch(const nlohmann::json& body)
    {
        std::function<std::vector<std::string>(const std::string&)> answer;
        int version = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!searchAnswer)
                return std::nullopt;
            // Copied so that it runs after the lock is dropped: the function may take locks of its
            // own, and one whose lock is also held around setListing could otherwise deadlock
            // against this mutex.
            answer = searchAnswer;
            version = ++searchAnswers;
        }
        std::string term;
        if (body.is_object() && body.contains("searchTerm") && body["searchTerm"].is_string())
            term = body["searchTerm"].get<std::string>();
        // Starts as an array, since an untouched json value is null and an empty result would then
        // read {"nodes": null}.
        nlohmann::json nodes = nlohmann::json::array();
        for (const std::string& node : answer(term))
            nodes.push_back(nlohmann::json::parse(node));
        return Reply::text(200, nlohmann::json{{"nodes", nodes}}.dump(),
                           {{"Content-Type", "application/json"}, {"ETag", etag("Search", version)}});
    }

    Reply answer(const std::string& listing, const RecordedRequest& request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = listings.find(listing);
        if (found == listings.end())
            return Reply::text(404, "No such listing");
        Listing& entry = found->second;
        if (!entry.failures.empty()) {
            const int status = entry.failures.front();
            entry.failures.pop_front();
            return Reply::text(status, "Scripted failure", {{"Warning", entry.errorText}});
        }
        const std::string current = etag(listing, entry.version);
        // A request without the header compares as the empty text, which no tag equals, and gets
        // the full listing.
        if (request.header("If-None-Match").value_or("") == current)
            return Reply::text(304, "", {{"ETag", current}});
        nlohmann::json nodes = nlohmann::json::array();
        for (const std::string& node : entry.nodes)
            nodes.push_back(nlohmann::json::parse(node));
        return Reply::text(200, nlohmann::json{{"nodes", nodes}}.dump(),
                           {{"Content-Type", "application/json"}, {"ETag", current}});
    }
};

BrowseModel::BrowseModel(LoopbackServer& server, const DeviceApiModel& model) : state_(std::make_shared<State>())
{
    // The routes hold the state, not the model: the server may outlive it.
    const std::weak_ptr<State> weak = state_;
    const std::string prefix = BrowsePrefix;
    server.route("GET", prefix + "*", model.requireSession([weak, prefix](const RecordedRequest& request) {
        // Keeps the state alive until the handler ends, also when the model goes while the request
        // is held.
        const auto state = weak.lock();
        if (!state)
            return Reply::text(503, "Gone");
        state->waitWhileHeld();
        // The target "/device/browse/Library/7" leaves "Library/7".
        return state->answer(request.target.substr(prefix.size()), request);
    }));
    server.route("POST", SearchPath, model.requireSession([weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        if (!state)
            return Reply::text(503, "Gone");
        state->waitWhileHeld();
        {
            // Recorded after the wait: a held search shows in waitingHeld() first, and here once
            // released.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->searchBodies.push_back(request.body);
        }
        // A search text with a listing of its own ("Search/<text>") answers
        // that listing; any other the common "Search" listing.
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        // A set search answer wins over both kinds of listing below. It ignores If-None-Match, so
        // no search gets 304 while it is set.
        if (std::optional<Reply> answered = state->answerSearch(body))
            return std::move(*answered);
        if (body.is_object() && body.contains("searchTerm") && body["searchTerm"].is_string()) {
            const std::string own = "Search/" + body["searchTerm"].get<std::string>();
            if (!state->etagOf(own).empty())
                return state->answer(own, request);
        }
        return state->answer("Search", request);
    }));
}

BrowseModel::~BrowseModel()
{
    release();
}

void BrowseModel::hold()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->held.hold();
}

void BrowseModel::release()
{
    state_->held.release(state_->mutex);
}

bool BrowseModel::waitingHeld() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->held.waiting();
}

void BrowseModel::setListing(const std::string& listing, std::vector<std::string> nodeObjects)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    State::Listing& entry = state_->listings[listing];
    entry.nodes = std::move(nodeObjects);
    ++entry.version;
}

void BrowseModel::renewETag(const std::string& listing)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    // An unknown name is created here, so its requests change from 404 to an empty listing at
    // version 1.
    ++state_->listings[listing].version;
}

std::string BrowseModel::etagOf(const std::string& listing) const
{
    return state_->etagOf(listing);
}

std::vector<std::string> BrowseModel::searchBodies() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->searchBodies;
}

void BrowseModel::setSearchAnswer(std::function<std::vector<std::string>(const std::string& searchTerm)> answer)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->searchAnswer = std::move(answer);
}

void BrowseModel::scriptFailures(const std::string& listing, std::vector<int> statuses, const std::string& errorText)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    // New statuses queue behind earlier ones: {500, 503} answers 500, then 503, then the listing.
    // A listing first named here has no nodes and version 0.
    State::Listing& entry = state_->listings[listing];
    entry.failures.insert(entry.failures.end(), statuses.begin(), statuses.end());
    entry.errorText = errorText;
}

std::string BrowseModel::folder(std::int64_t id, const std::string& name)
{
    return nlohmann::json{{"id", id}, {"name", name}, {"nodeType", "FOLDER"}}.dump();
}

std::string BrowseModel::document(std::int64_t id, const std::string& name, std::int64_t size)
{
    return nlohmann::json{{"id", id},
                          {"name", name},
                          {"nodeType", "FILE"},
                          {"contentType", "application/pdf"},
                          {"size", std::to_string(size)},
                          {"binaryLastModifiedTime", DocumentModifiedTime}}
        .dump();
}

std::string BrowseModel::library(std::int64_t id, const std::string& name)
{
    return nlohmann::json{{"id", id}, {"name", name}, {"library", {{"id", id}, {"name", name}}}}.dump();
}

} // namespace VelmorTest
