// The bridge's user directory over the application as the program runs it:
// the directory fetched after each login with the stored tag, its two
// files in the data store (encrypted, as the loopback server's policy
// asks), the move of older files out of the configuration folder, and the
// searches over the stored copy with its release from memory.

#include "OSX/VelmorDocsOSX/ApplicationRuns/tests/ApplicationRunTest.h"

#include "Pontrel/Managers/CurrentUserManager.h"
#include "Pontrel/Managers/UserDatabaseManager.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Rest.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/generated/Wrappers/ServerModel_UsersAndGroups.h"
#include "Pontrel/helpers/FilePathPC.h"

#include "TestSupport/Loopback/UserDirectoryModel.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace VelmorTest;
using namespace std::chrono_literals;
namespace fs = boost::filesystem;

// Method and path joined by one space, the same form in which the logout request is counted below.
const std::string kDirectoryRequest = std::string("GET ") + UserDirectoryModel::DatabasePath;

// The reply body the server hands out: three users and two groups, as JSON text. The three
// usernames differ on purpose: one has a domain beside it, one carries the domain in the name
// itself, one has no domain. The search test expects "LAB\r.ortiz", "LAB\kwan" and "ana" from
// them.
std::string labDirectory(const std::string& extraUser = "")
{
    nlohmann::json users = nlohmann::json::array(
        {{{"id", 11}, {"username", "r.ortiz"}, {"displayName", "Rosa Ortiz"}, {"firstname", "Rosa"},
          {"lastname", "Ortiz"}, {"email", "rosa@lab.test"}, {"domain", "LAB"}},
         {{"id", 12}, {"username", "LAB\\kwan"}, {"displayName", "Min Kwan"}, {"firstname", "Min"},
          {"lastname", "Kwan"}, {"domain", "LAB"}, {"email", "min@lab.test"}},
         {{"id", 13}, {"username", "ana"}, {"displayName", "Ana"}, {"firstname", "Ana"}}});
    // The extra user gets id 14, so the stored ids alone tell a replaced directory (11 to 14) from
    // the first one (11 to 13).
    if (!extraUser.empty()) {
        users.push_back({{"id", 14}, {"username", extraUser}, {"displayName", extraUser}});
    }
    const nlohmann::json groups = nlohmann::json::array(
        {{{"id", 21}, {"name", "Ortho"}, {"domain", "LAB"}, {"users", {11}}},
         {{"id", 22}, {"name", "Portal"}, {"users", {12, 13}}}});
    return nlohmann::json{{"users", users}, {"groups", groups}, {"lastChange", 1}}.dump();
}

// One result record as the form sees it.
struct Found {
    std::int64_t id;
    std::string name;
    std::string domainSpecificName;
    bool group;
    // Nothing when the record has no e-mail, which is not the same as an empty one: groups give
    // the first, a user without an address the second.
    std::optional<std::string> email;
    // Compares member by member, so comparing two vectors of results checks their order as well.
    bool operator==(const Found&) const = default;
};

// Lets a failed comparison print readable records. A missing e-mail prints as "-", an empty one as
// nothing.
std::ostream& operator<<(std::ostream& out, const Found& found)
{
    return out << found.id << " " << found.name << " " << found.domainSpecificName << (found.group ? " group " : " ")
               << found.email.value_or("-");
}

// A file's content together with its write time, so that two equal snapshots speak for a file left
// alone and not just for one rewritten with the same bytes.
struct StoredFile {
    std::string bytes;
    std::time_t modified = 0;
    bool operator==(const StoredFile&) const = default;
};

class BridgeUserDirectoryTest : public ApplicationLoginTest {
protected:
    // The directory and its tag are in place before any login, because the first login already
    // fetches them. Body and tag are set separately, so a test that changes one has to set the
    // other too.
    void SetUp() override
    {
        ApplicationLoginTest::SetUp();
        Pontrel::InteropInit::load();
        directory.setUserDatabase(labDirectory());
        directory.setUserDatabaseEtag(std::string("ud-1"));
    }

    static std::shared_ptr<Pontrel::ApplicationServices> services() { return Pontrel::ApplicationServices::instance(); }
    // Looked up anew on each call, and usable before login as well. The reference does not keep
    // the manager alive, so use it within the expression and do not store it.
    static Pontrel::UserDatabaseManager& manager() { return *services()->managers->userDatabaseManager; }

    // Waits for both the session and the data store, since the directory's files live in the
    // store. It does not wait for the directory itself; tests follow it with waitForEtag. The
    // ASSERT wrapper is needed because a fatal failure in a helper only returns from that helper.
    void logInAndSync()
    {
        ASSERT_NO_FATAL_FAILURE(firstLoginAndSync());
        ASSERT_TRUE(pumpMainLoopUntil([&] { return session()->isOnline() && getApp()->getDataStore(); }, 30s));
    }
    void signOut()
    {
        // Counted before the logout is asked for, so the wait below looks for one request more
        // than this, whatever earlier sign-outs sent.
        const std::size_t logouts = countReceived("GET /device/authorization/logout");
        getApp()->logout();
        ASSERT_TRUE(pumpMainLoopUntil([&] { return machineStates()[0] == 2 && !getApp()->getDataStore(); }, 30s));
        ASSERT_TRUE(
            pumpMainLoopUntil([&] { return countReceived("GET /device/authorization/logout") == logouts + 1; }, 30s));
        // Lets work of the old session finish before a test logs in again or compares files.
        drainNamedQueues(30s);
    }
    // Out and in again; returns once the directory was asked for again.
    void signOutAndIn()
    {
        ASSERT_NO_FATAL_FAILURE(signOut());
        // Taken after the sign-out and before the login: late requests of the old session are not
        // mistaken for new ones, and an early one of the new session is not missed. Returning
        // means only that the server saw the request, so callers still drain the queues or wait
        // for the tag before they look at the files.
        const std::size_t asked = countReceived(kDirectoryRequest);
        ASSERT_NO_FATAL_FAILURE(login());
        ASSERT_TRUE(pumpMainLoopUntil([&] { return inBrowse() && session()->isOnline(); }, 60s));
        ASSERT_TRUE(pumpMainLoopUntil([&] { return countReceived(kDirectoryRequest) > asked; }, 60s));
    }

    // The requests for the directory, in order.
    std::vector<RecordedRequest> directoryRequests() const
    {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : server.requests()) {
            if (request.method == "GET" && request.target == UserDirectoryModel::DatabasePath) {
                found.push_back(request);
            }
        }
        return found;
    }

    // Needs an open data store: without one databasePath() gives nothing, as the search test
    // checks.
    static fs::path databaseFile() { return manager().databasePath()->path(); }
    static fs::path metadataFile() { return manager().metadataPath()->path(); }
    static StoredFile stored(const fs::path& file)
    {
        return {readFile(file), fs::last_write_time(file)};
    }
    // The stored tag, read as the manager reads it; nothing without a file.
    static std::optional<std::string> storedEtag()
    {
        if (!fs::exists(metadataFile())) {
            return std::nullopt;
        }
        const auto metadata = Pontrel::JsonWrapper::make();
        // A file that cannot be read with this key counts as no tag, just like a missing file. An
        // empty stored tag is a value of its own, which is what waitForEtag("") waits for.
        if (!metadata->load(*Pontrel::filePath(metadataFile().string()), Pontrel::KeyType::NodeState)) {
            return std::nullopt;
        }
        return metadata->getString("etag");
    }
    // Reads the file itself and not the copy the manager may hold in memory. The list is empty
    // when the file cannot be loaded.
    static std::vector<std::int64_t> storedUserIds()
    {
        std::vector<std::int64_t> ids;
        const auto database = Pontrel::UserDatabase::make();
        if (database->load(*Pontrel::filePath(databaseFile().string()), Pontrel::KeyType::NodeState)) {
            for (const auto& user : database->getUsers()->toArray()) {
                ids.push_back(user->getId());
            }
        }
        return ids;
    }
    // A missing or unreadable file never equals a tag, not even an empty one, so the wait goes on
    // until the metadata can be read. Tests take the tag as the sign that the database file is
    // there too and read the user ids right after.
    bool waitForEtag(const std::string& etag)
    {
        return pumpMainLoopUntil([&] { return storedEtag() == etag; }, 60s);
    }

    // Runs one search through the manager and copies the records out in the order given. The
    // maximum and the containing group are set on the request only when the caller gives them, so
    // their absence is tested as well.
    static std::vector<Found> search(Pontrel::UserSearchType type, const std::string& term,
                                     std::optional<std::int64_t> maximum = std::nullopt,
                                     const std::string& containingGroup = "")
    {
        const auto request = Pontrel::UserAndGroupSearchRequest::make();
        request->setType(type);
        request->setSearchTerm(term);
        if (maximum) {
            request->setMaxResults(*maximum);
        }
        if (!containingGroup.empty()) {
            request->setContainingGroup(containingGroup);
        }
        std::vector<Found> found;
        const auto response = manager().search(request);
        // EXPECT and not ASSERT, because the function returns a value; the check below then keeps
        // a missing response from being dereferenced.
        EXPECT_TRUE(response);
        if (!response) {
            return found;
        }
        EXPECT_TRUE(response->hasList());
        for (const auto& record : response->getList()->toArray()) {
            found.push_back({record->getId(), record->getName(), record->getDomainSpecificName(), record->isGroup(),
                             record->hasEmail() ? std::optional<std::string>(record->getEmail()) : std::nullopt});
        }
        return found;
    }

    // A member of the fixture, so each test starts with a fresh model and no fault or tag carries
    // over.
    UserDirectoryModel directory{server, model};
};

// Three logins in a row: the first has no stored tag to send, the second sends it and gets an
// unchanged directory, the third still sends the old tag and gets a new directory.
TEST_F(BridgeUserDirectoryTest, EachLoginAsksWithTheStoredTagAndOnlyANewDirectoryReplacesTheEncryptedFiles)
{
    ASSERT_NO_FATAL_FAILURE(logInAndSync());
    ASSERT_TRUE(waitForEtag("ud-1"));
    auto requests = directoryRequests();
    // At least one, not exactly one: a session may ask more than once.
    ASSERT_GE(requests.size(), 1u);
    EXPECT_FALSE(requests[0].hasHeader("If-None-Match"));
    EXPECT_EQ(databaseFile().parent_path().filename(), "user");
    EXPECT_EQ(databaseFile().parent_path().parent_path(),
              fs::path(Pontrel::getDataStore()->getBasePath().path()).lexically_normal());
    EXPECT_EQ(storedUserIds(), (std::vector<std::int64_t>{11, 12, 13}));
    for (const fs::path& file : {databaseFile(), metadataFile()}) {
        const std::string bytes = readFile(file);
        EXPECT_EQ(bytes.find("r.ortiz"), std::string::npos) << file << " is encrypted";
        EXPECT_EQ(bytes.find("ud-1"), std::string::npos) << file << " is encrypted";
    }
    const StoredFile firstDatabase = stored(databaseFile());
    const StoredFile firstMetadata = stored(metadataFile());

    // Unchanged: a 304, and both files as they were.
    ASSERT_NO_FATAL_FAILURE(signOutAndIn());
    // A write caused by the reply would have to happen before the files are compared, so the
    // queues are drained first.
    drainNamedQueues(30s);
    requests = directoryRequests();
    ASSERT_GE(requests.size(), 2u);
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].header("If-None-Match"), std::optional<std::string>("ud-1")) << i;
    }
    EXPECT_EQ(stored(databaseFile()), firstDatabase);
    EXPECT_EQ(stored(metadataFile()), firstMetadata);

    // Changed: both files replaced.
    directory.setUserDatabase(labDirectory("n.new"));
    directory.setUserDatabaseEtag(std::string("ud-2"));
    ASSERT_NO_FATAL_FAILURE(signOutAndIn());
    ASSERT_TRUE(waitForEtag("ud-2"));
    drainNamedQueues(30s);
    // The earlier list still holds the requests of the first two logins, so its size is the index
    // of the first request of the third. With two requests before, that is index 2. It carries the
    // old tag because the new one is stored only after the reply.
    EXPECT_EQ(directoryRequests()[requests.size()].header("If-None-Match"), std::optional<std::string>("ud-1"));
    EXPECT_EQ(storedUserIds(), (std::vector<std::int64_t>{11, 12, 13, 14}));
    EXPECT_TRUE(failures().empty());
}

TEST_F(BridgeUserDirectoryTest, AFailedDownloadWarnsAndKeepsTheFilesAndAReplyWithoutATagStoresAnEmptyOne)
{
    ASSERT_NO_FATAL_FAILURE(logInAndSync());
    ASSERT_TRUE(waitForEtag("ud-1"));
    const StoredFile database = stored(databaseFile());
    const StoredFile metadata = stored(metadataFile());

    // Drained first, so that requests from before the fault are all in the count and none is later
    // taken for a failed one.
    drainNamedQueues(30s);
    const std::size_t beforeFault = directoryRequests().size();
    directory.setUserDatabaseFault(RouteFault::ServerError);
    ASSERT_NO_FATAL_FAILURE(signOutAndIn());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !log.matching("Did not update user database: ").empty(); }, 60s));
    // A login that starts offline fails its request before the server sees
    // it; each request the server answered warns once, with the request's
    // message. The session may still be asking while the first warning is
    // heard, and the server records a request as it answers it, so the two
    // counts may differ for a moment: they must come to agree.
    const std::string answeredText = "Did not update user database: Error connecting to server (response code 500)";
    std::size_t seen = 0;
    std::size_t answered = 0;
    EXPECT_TRUE(pumpMainLoopUntil(
        [&] {
            answered = log.matching(answeredText).size();
            seen = directoryRequests().size() - beforeFault;
            // Zero warnings for zero requests would also agree, so at least one request is
            // required. With two requests and one warning so far the wait goes on.
            return seen > 0 && answered == seen;
        },
        30s))
        << answered << " warnings for " << seen << " requests";
    drainNamedQueues(30s);
    const std::string prefix = "Did not update user database: ";
    const auto warnings = log.matching(prefix);
    // Covers every warning with the prefix, including those of requests that failed before
    // reaching the server, whose message may be another one.
    for (const auto& warning : warnings) {
        EXPECT_EQ(warning.level, "WARN");
        EXPECT_FALSE(warning.message.substr(warning.message.find(prefix) + prefix.size()).empty())
            << "the request's message follows";
    }
    EXPECT_EQ(stored(databaseFile()), database);
    EXPECT_EQ(stored(metadataFile()), metadata);

    directory.setUserDatabaseFault(RouteFault::None);
    // The stored tag is still "ud-1" here, so an empty one can only come from this new reply. User
    // 14 then shows that the body was stored along with it.
    directory.setUserDatabaseEtag(std::nullopt);
    directory.setUserDatabase(labDirectory("n.new"));
    ASSERT_NO_FATAL_FAILURE(signOutAndIn());
    ASSERT_TRUE(waitForEtag(""));
    EXPECT_EQ(storedUserIds(), (std::vector<std::int64_t>{11, 12, 13, 14}));
}

TEST_F(BridgeUserDirectoryTest, OldFilesOfTheConfigurationFolderAreMovedInOrOnlyRemovedWhenTheStoreHasItsOwn)
{
    const fs::path config = DataPaths::getConfigPath();
    fs::create_directories(config);
    // Written before the login, because the move can only happen once the login has opened the
    // data store.
    writeFile(config / "UserDatabase.json", "old directory");
    writeFile(config / "UserDatabaseMetadata.json", "old metadata");
    // The moved-in tag cannot be read, so the first download asks
    // without one and replaces both.
    ASSERT_NO_FATAL_FAILURE(logInAndSync());
    ASSERT_TRUE(waitForEtag("ud-1"));
    EXPECT_FALSE(fs::exists(config / "UserDatabase.json"));
    EXPECT_FALSE(fs::exists(config / "UserDatabaseMetadata.json"));
    EXPECT_TRUE(log.matching("Unable to migrate").empty());
    EXPECT_EQ(directoryRequests()[0].hasHeader("If-None-Match"), false);

    // The same old files again, but now the store has its own, so they must vanish without
    // replacing anything.
    writeFile(config / "UserDatabase.json", "old directory");
    writeFile(config / "UserDatabaseMetadata.json", "old metadata");
    const StoredFile database = stored(databaseFile());
    ASSERT_NO_FATAL_FAILURE(signOutAndIn());
    drainNamedQueues(30s);
    EXPECT_FALSE(fs::exists(config / "UserDatabase.json"));
    EXPECT_FALSE(fs::exists(config / "UserDatabaseMetadata.json"));
    EXPECT_EQ(stored(databaseFile()), database) << "the store's own file stays";
    EXPECT_EQ(storedEtag(), std::optional<std::string>("ud-1"));
}

TEST_F(BridgeUserDirectoryTest, SearchesFindUsersAndGroupsOfTheStoredCopyUntilItsRelease)
{
    using Pontrel::UserSearchType;
    // Even without a store the search answers with a response and an empty list; the helper checks
    // for both.
    EXPECT_TRUE(search(UserSearchType::UsersAndGroups, "").empty()) << "no data store";
    EXPECT_FALSE(manager().databasePath());
    ASSERT_NO_FATAL_FAILURE(logInAndSync());
    ASSERT_TRUE(waitForEtag("ud-1"));

    const Found rosa{11, "Rosa Ortiz", "LAB\\r.ortiz", false, "rosa@lab.test"};
    const Found kwan{12, "Min Kwan", "LAB\\kwan", false, "min@lab.test"};
    const Found ana{13, "Ana", "ana", false, std::string()}; // a user's e-mail is always set
    const Found ortho{21, "Ortho", "LAB\\Ortho", true, std::nullopt};
    const Found portal{22, "Portal", "Portal", true, std::nullopt};
    struct Row {
        UserSearchType type;
        std::string term;
        std::optional<std::int64_t> maximum;
        std::string group;
        std::vector<Found> found;
    };
    // "OR" matches regardless of case: Ortiz, Ortho and Portal. With a maximum of 1 it still finds
    // rosa and ortho, so the limit counts users and groups separately, users first. The group
    // "portal" finds Portal and yields its members 12 and 13. "lab.test" occurs only in e-mail
    // addresses, which ana lacks, and its maximum of 2^40 does not fit in 32 bits, so a narrowed
    // value could cut the result.
    for (const Row& row : {Row{UserSearchType::UsersAndGroups, "OR", 1, "", {rosa, ortho}},
                           Row{UserSearchType::UsersAndGroups, "OR", std::nullopt, "", {rosa, ortho, portal}},
                           Row{UserSearchType::UsersOnly, "", std::nullopt, "portal", {kwan, ana}},
                           Row{UserSearchType::GroupsOnly, "TAL", std::nullopt, "", {portal}},
                           Row{UserSearchType::None, "", std::nullopt, "", {}},
                           Row{UserSearchType::UsersOnly, "lab.test", std::int64_t(1) << 40, "", {rosa, kwan}}}) {
        SCOPED_TRACE(row.term + " " + std::to_string(static_cast<int>(row.type)));
        EXPECT_EQ(search(row.type, row.term, row.maximum, row.group), row.found);
    }

    const auto user = services()->managers->currentUserManager->currentUserJson();
    ASSERT_TRUE(user);
    // Checked before the look-up, since at() throws for a missing key.
    ASSERT_TRUE(user->count("username"));
    EXPECT_EQ(user->at("username"), kEditor);
}

TEST_F(BridgeUserDirectoryTest, ADirectoryLoadedForASearchStaysInMemoryOnlyUntilItsRelease)
{
    using Pontrel::UserSearchType;
    ASSERT_NO_FATAL_FAILURE(logInAndSync());
    ASSERT_TRUE(waitForEtag("ud-1"));
    // Set before the first search, so the copy which that search loads is already held under the
    // short interval.
    manager().setReleaseIntervalForTesting(1.0);
    ASSERT_EQ(search(UserSearchType::UsersOnly, "").size(), 3u);
    // With the file gone, a later hit can only come from memory.
    fs::remove(databaseFile());
    EXPECT_EQ(search(UserSearchType::UsersOnly, "").size(), 3u) << "still in memory";
    // Each poll is itself a search, so the release has to come although searches go on. After it a
    // search finds no file to load and returns an empty list.
    EXPECT_TRUE(pumpMainLoopUntil([&] { return search(UserSearchType::UsersOnly, "").empty(); }, 30s));
}

} // namespace
