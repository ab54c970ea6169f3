/*
 * Answers directory searches and directory downloads from data a test sets, behind the session
 * check of a DeviceApiModel. The two routes lock a weak pointer to the shared State and call its
 * search or database method; once the model is gone they answer 503. Setters replace one field
 * each under the State's mutex, so a change shows from the next request that takes the lock.
 * Entries stay JSON texts until a search parses them.
 */
#include "TestSupport/Loopback/UserDirectoryModel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

namespace VelmorTest {

namespace {

// Goes byte by byte; in the C locale just A to Z change, so UTF-8 sequences pass through whole.
// The unsigned char parameter keeps bytes above 127 within the range tolower accepts.
std::string userDirectoryLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

struct UserDirectoryModel::State {
    std::mutex mutex;
    std::vector<Section> sections;
    bool tooMany = false;
    bool sectionsInSearches = false;
    std::string userDatabase = R"({"users": [], "groups": []})";
    std::optional<std::string> userDatabaseEtag;
    RouteFault userDatabaseFault = RouteFault::None;

    // The fault is tested first and so hides a matching tag. The record goes out as the text it
    // was set to, without being parsed.
    Reply database(const RecordedRequest& request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (userDatabaseFault != RouteFault::None)
            return routeFaultReply(userDatabaseFault);
        // Compares the header text as a whole with the tag, quotes included. With no tag set,
        // "If-None-Match" has no effect.
        if (userDatabaseEtag && request.header("If-None-Match") == userDatabaseEtag)
            return Reply::text(304, "", {{"ETag", *userDatabaseEtag}});
        HeaderList headers{{"Content-Type", "application/json"}};
        if (userDatabaseEtag)
            headers.emplace_back("ETag", *userDatabaseEtag);
        return Reply::text(200, userDatabase, std::move(headers));
    }

    // In the order given, not sorted as a plain JSON object would be.
    nlohmann::ordered_json sectionsObject() const
    {
        // The caller must hold the mutex; locking here again would deadlock. A title given twice
        // keeps its first place but ends with the rows of the later section.
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const Section& section : sections) {
            nlohmann::ordered_json rows = nlohmann::ordered_json::array();
            for (const std::string& entry : section.second)
                rows.push_back(nlohmann::ordered_json::parse(entry));
            object[section.first] = rows;
        }
        return object;
    }

    Reply search(const RecordedRequest& request)
    {
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        // Covers malformed JSON too, since the non-throwing parse gives a discarded value that is
        // not an object.
        if (!body.is_object())
            return Reply::text(400, "Not a search");
        std::lock_guard<std::mutex> lock(mutex);
        nlohmann::ordered_json reply = nlohmann::ordered_json::object();
        if (body.value("getAll", false)) {
            if (tooMany)
                reply["tooManyToReturnAll"] = true;
            else
                reply["sections"] = sectionsObject();
        } else {
            // An absent or empty term is found at position 0 of any name, so such a search lists
            // the whole directory.
            const std::string term = userDirectoryLower(body.value("searchTerm", ""));
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            std::set<std::int64_t> seen;
            for (const Section& section : sections) {
                for (const std::string& text : section.second) {
                    const nlohmann::ordered_json entry = nlohmann::ordered_json::parse(text);
                    const bool matches
                        = userDirectoryLower(entry.value("name", "")).find(term) != std::string::npos
                          || userDirectoryLower(entry.value("email", "")).find(term) != std::string::npos;
                    // The id is noted after a match, so an entry filed in two sections is listed
                    // once, where it first appears. Entries without an "id" share 0, and just the
                    // first match among them is listed.
                    if (matches && seen.insert(entry.value("id", std::int64_t(0))).second)
                        list.push_back(entry);
                }
            }
            reply["list"] = list;
            // Unlike the getAll answer, this one carries the flag whether true or false, and a
            // true flag does not hold back the list.
            reply["tooManyToReturnAll"] = tooMany;
            if (sectionsInSearches)
                reply["sections"] = sectionsObject();
        }
        return Reply::text(200, reply.dump(), {{"Content-Type", "application/json"}});
    }
};

UserDirectoryModel::UserDirectoryModel(LoopbackServer& server, const DeviceApiModel& model)
    : state_(std::make_shared<State>())
{
    // The routes hold the state, not the model: the server may outlive it.
    const std::weak_ptr<State> weak = state_;
    server.route("POST", SearchPath, model.requireSession([weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        return state ? state->search(request) : Reply::text(503, "Gone");
    }));
    server.route("GET", DatabasePath, model.requireSession([weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        return state ? state->database(request) : Reply::text(503, "Gone");
    }));
}

// Drops the model's hold on the State; a handler already running keeps it alive until it returns.
UserDirectoryModel::~UserDirectoryModel() = default;

// Each entry must be the text of a JSON object, since searches parse it with a call that throws on
// bad input.
void UserDirectoryModel::setSections(std::vector<Section> sections)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->sections = std::move(sections);
}

void UserDirectoryModel::setTooManyToReturnAll(bool tooMany)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->tooMany = tooMany;
}

void UserDirectoryModel::setSectionsInSearchAnswers(bool withSections)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->sectionsInSearches = withSections;
}

void UserDirectoryModel::setUserDatabase(const std::string& json)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->userDatabase = json;
}

void UserDirectoryModel::setUserDatabaseEtag(std::optional<std::string> etag)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->userDatabaseEtag = std::move(etag);
}

// Touches the database route alone; searches go on as usual.
void UserDirectoryModel::setUserDatabaseFault(RouteFault fault)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->userDatabaseFault = fault;
}

// The plain json type sorts its keys, so entry(7, "Lab", "") gives
// {"email":"","group":false,"id":7,"name":"Lab"}.
std::string UserDirectoryModel::entry(std::int64_t id, const std::string& name, const std::string& email)
{
    return nlohmann::json{{"id", id}, {"name", name}, {"email", email}, {"group", false}}.dump();
}

} // namespace VelmorTest
