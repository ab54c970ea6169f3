/*
 * Keeps the server's directory of users and groups on disk and answers searches from that copy. A
 * login event moves old files into the store, reads the stored entity tag and sends a request with
 * it; a successful reply is written out together with its tag and dropped from memory. A search
 * loads the file when needed, converts the matches into result records and leaves a timer to free
 * the memory. The manager itself is a thin front: what changes lives in State, whose lock puts
 * logins, replies, searches and the release in order.
 */
#include "Pontrel/Managers/UserDatabaseManager.h"

#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/KeldarEventBusDispatcher.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Events_ui.h"
#include "Pontrel/generated/Wrappers/Rest.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/generated/Wrappers/ServerModel_DeviceUsers.h"
#include "Pontrel/generated/Wrappers/ServerModel_UsersAndGroups.h"
#include "Pontrel/generated/Wrappers/Sessions.h"
#include "Pontrel/helpers/FilePathPC.h"

#include "Halvik/Async/Delay.h"
#include "Halvik/Async/DelayToken.h"
#include "Halvik/Async/LockFactory.h"
#include "Halvik/Util/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace Pontrel {

namespace {

// The placeholder tag of a directory stored without one ever known.
const char* const unknownEtag = "???";

// Narrows without wrapping: 3,000,000,000 becomes 2,147,483,647, where a plain cast would give
// -1,294,967,296 on the usual platforms.
std::int32_t clampedMaximum(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Returns nullptr for a missing user or when no record can be made; appendResults() leaves such
// entries out of the list.
std::shared_ptr<UserOrGroup> makeUserOrGroup(const std::shared_ptr<UserDTO>& user)
{
    auto record = UserOrGroup::make();
    if (!record || !user) {
        return nullptr;
    }
    record->setName(user->getDisplayName());
    record->setId(user->getId());
    record->setDomainSpecificName(UserDatabaseManager::makeDomainSpecificName(user->getDomain(), user->getUsername()));
    record->setGroup(false);
    record->setEmail(user->getEmail());
    return record;
}

// A group's one name serves as its display name and as the account part of its domain name. No
// email is set for a group.
std::shared_ptr<UserOrGroup> makeUserOrGroup(const std::shared_ptr<GroupDTO>& group)
{
    auto record = UserOrGroup::make();
    if (!record || !group) {
        return nullptr;
    }
    const std::string name = group->getName();
    record->setName(name);
    record->setId(group->getId());
    record->setDomainSpecificName(UserDatabaseManager::makeDomainSpecificName(group->getDomain(), name));
    record->setGroup(true);
    return record;
}

// A template because users and groups come in different list types; the overloads of
// makeUserOrGroup() pick the conversion. An empty pointer, as a search without a loaded directory
// gives, adds nothing.
template <class Records>
void appendResults(const std::shared_ptr<Records>& found, const std::shared_ptr<Vector_UserOrGroupPtr>& results)
{
    if (!found) {
        return;
    }
    for (const auto& record : found->toArray()) {
        if (auto made = makeUserOrGroup(record)) {
            results->push_back(made);
        }
    }
}

} // namespace

// The working half of the manager. Handlers hold it weakly and lock it for one call: a reply that
// comes after the manager is gone is dropped, while one already running finishes on live data. The
// names are copied from the manager for the same reason, so nothing here points back to it.
struct UserDatabaseManager::State : std::enable_shared_from_this<State> {
    State(ApplicationServices& app, const UserDatabaseManager& manager)
        : app(app), userFolder(manager.userFolder), databaseFilename(manager.databaseFilename),
          metadataFilename(manager.metadataFilename), etagKey(manager.ETAG_KEY)
    {
    }

    // The services live for the process, the handlers holding this state
    // possibly longer than the manager.
    ApplicationServices& app;
    const std::string userFolder;
    const std::string databaseFilename;
    const std::string metadataFilename;
    const std::string etagKey;
    // Guards database, etag, flushToken, inFlight and attempts. loadEtag(), loadDatabase(),
    // persistDatabaseAndEtag(), scheduleRelease() and the migration do not take it themselves;
    // their callers hold it.
    const std::shared_ptr<Halvik::Lock> lock = Halvik::LockFactory::makeRecursiveLock();
    // Empty while no directory is in memory, which is the normal state between searches; the file
    // is the lasting copy.
    std::shared_ptr<UserDatabase> database;
    // No value means that no tag is known and the request goes out without one. An empty string is
    // a value: the metadata file could not be loaded, or a reply came without a tag.
    std::optional<std::string> etag;
    // Set while a release is pending, which stops further searches from scheduling another.
    std::shared_ptr<Halvik::DelayToken> flushToken;
    // The requests asked for and not yet answered, by attempt; a handler
    // reads its reply's tag from its own.
    std::map<std::uint64_t, std::shared_ptr<Request>> inFlight;
    // Grows by one for each request and is not reset, so a late reply cannot be mistaken for that
    // of a newer request.
    std::uint64_t attempts = 0;
    std::atomic<double> releaseSeconds{RAM_CACHE_SECONDS};

    // The data store is asked for on every call because it can be opened, closed or changed while
    // this state lives. Callers must expect nullptr, which means no store or a store without a
    // folder.
    Halvik::FilePathPtr storeFile(const std::string& name) const
    {
        const auto store = app.getDataStore();
        if (!store) {
            return nullptr;
        }
        const FilePathPC base = store->getBasePath();
        if (base.path().empty()) {
            return nullptr;
        }
        return base.append(userFolder)->append(name);
    }

    Halvik::FilePathPtr configFile(const std::string& name) const
    {
        const FilePathPC folder = DataPaths::getConfigPath();
        return folder.path().empty() ? nullptr : folder.append(name);
    }

    // Moves one file from the configuration folder into the store. A file already in the store
    // wins, since it may be newer; the old one is then only removed.
    void migrateFile(const Halvik::FilePathPtr& target, const std::string& name, const char* warning)
    {
        const auto old = configFile(name);
        if (!target || !old || !old->exists()) {
            return;
        }
        if (!target->exists()) {
            try {
                // The folder is created first, because a fresh store may not have it yet and the
                // move needs it.
                target->stripLastSegment()->mkdirs();
                old->moveTo(*target);
            } catch (const std::exception&) {
                // A failed move is only logged, so the login goes on and the directory can be
                // fetched again from the server.
                Halvik::Log::warning(warning);
            }
        }
        old->deleteNoThrow();
    }

    void migrateDatabaseIfRequired()
    {
        migrateFile(storeFile(databaseFilename), databaseFilename,
                    "Unable to migrate user database to datastore.");
        migrateFile(storeFile(metadataFilename), metadataFilename,
                    "Unable to migrate user metadata to datastore.");
    }

    void loadEtag()
    {
        const auto path = storeFile(metadataFilename);
        // A tag already in memory is kept and the file is not read again. Without a file the tag
        // stays unset.
        if (etag || !path || !path->exists()) {
            return;
        }
        const auto metadata = JsonWrapper::make();
        if (metadata && metadata->load(*path, KeyType::NodeState)) {
            etag = metadata->getString(etagKey);
        } else {
            etag = std::string();
        }
    }

    // Whether the directory and its tag were written.
    bool persistDatabaseAndEtag()
    {
        const auto databaseFile = storeFile(databaseFilename);
        const auto metadataFile = storeFile(metadataFilename);
        // Refuses to write without a directory, so an empty reply cannot replace a good file.
        if (!database || !databaseFile || !metadataFile) {
            return false;
        }
        // The directory is written before its tag. Should the program stop between the two, the
        // new directory is left with the old tag, which costs one more download; the other order
        // could leave an old directory that the server calls unchanged.
        database->save(*databaseFile, KeyType::NodeState);
        const auto metadata = JsonWrapper::make();
        if (!metadata) {
            return false;
        }
        metadata->setString(etagKey, etag.value_or(unknownEtag));
        metadata->save(*metadataFile, KeyType::NodeState);
        return true;
    }

    void onDownloaded(std::uint64_t attempt, const std::shared_ptr<UserDatabase>& reply)
    {
        lock->withLock([&] {
            // The tag is read from the request of this very attempt, as another login may have
            // started a newer one meanwhile. An attempt no longer in the map gives an empty tag.
            const auto request = inFlight.find(attempt);
            const std::string tag = request != inFlight.end() && request->second ? request->second->getResponseETag()
                                                                                 : std::string();
            if (request != inFlight.end()) {
                inFlight.erase(request);
            }
            // Remembered before it is overwritten, because persistDatabaseAndEtag() writes
            // whatever the members hold and its failure has to be undone.
            const std::optional<std::string> stored = etag;
            database = reply;
            etag = tag;
            if (!persistDatabaseAndEtag()) {
                // A reply while no store is open (a sign-out and in) keeps
                // nothing: the tag stays the stored one, or the next login
                // would be told "not modified" and never store it.
                etag = stored;
            }
            // Dropped whether or not it was stored, so the next search reads the file again and
            // sees what is really on disk.
            database.reset();
        });
    }

    // Only the bookkeeping entry is removed; the files and the tag stay as they were, and the next
    // login tries again.
    void onFailed(std::uint64_t attempt, const std::shared_ptr<Request>& request)
    {
        lock->withLock([&] { inFlight.erase(attempt); });
        Halvik::Log::warning("Did not update user database: " + (request ? request->getErrorMessage() : std::string()));
    }

    void attemptDatabaseUpdate()
    {
        const auto server = app.getServer();
        const auto controller = server ? server->getDeviceUserController() : nullptr;
        if (!controller) {
            return;
        }
        const std::uint64_t attempt = lock->withLock([&] { return ++attempts; });
        // inFlight holds the request, so handlers that owned this state could keep the two alive
        // through each other.
        const std::weak_ptr<State> weak = weak_from_this();
        const auto request = controller->getUserDatabase(
            [weak, attempt](std::shared_ptr<UserDatabase> reply) {
                if (const auto state = weak.lock()) {
                    state->onDownloaded(attempt, reply);
                }
            },
            [weak, attempt](std::shared_ptr<Request> failed) {
                if (const auto state = weak.lock()) {
                    state->onFailed(attempt, failed);
                }
            },
            RequestPriority::VeryLow, false);
        if (!request) {
            return;
        }
        lock->withLock([&] {
            // A not-modified reply reaches neither handler: such requests
            // are forgotten here.
            for (auto it = inFlight.begin(); it != inFlight.end();) {
                // erase() returns the following entry, which lets the loop go on after a removal.
                // The entries are never null, as an empty request returns before it is stored.
                it = it->second->isResponseNotModified() ? inFlight.erase(it) : std::next(it);
            }
            inFlight[attempt] = request;
            if (etag) {
                request->setRequestETag(*etag);
            }
        });
        // Queued last, since the reply may arrive on another thread at once: by then the entry
        // must be in inFlight and the tag set on the request. The lock is already released here.
        request->enqueue(RequestPriority::VeryLow);
    }

    void onLoginSuccess()
    {
        // Migration comes first, or a tag still in the old folder would be missed and an unchanged
        // directory downloaded again. The request goes last because it carries the tag loaded
        // here.
        lock->withLock([&] { migrateDatabaseIfRequired(); });
        lock->withLock([&] { loadEtag(); });
        attemptDatabaseUpdate();
    }

    // Does nothing when a directory is already in memory or no file exists; a search then runs on
    // what is there, or finds nothing.
    void loadDatabase()
    {
        const auto path = storeFile(databaseFilename);
        if (database || !path || !path->exists()) {
            return;
        }
        database = UserDatabase::make();
        if (database) {
            database->load(*path, KeyType::NodeState);
        }
    }

    // The first search starts the timer and later ones leave it alone. With 30 seconds, searches
    // at 0 and 20 both end with a release at 30. A download at 10 empties the memory but not the
    // timer, so a directory loaded again at 12 is also released at 30.
    void scheduleRelease()
    {
        if (flushToken) {
            return;
        }
        const std::weak_ptr<State> weak = weak_from_this();
        flushToken = Halvik::runAfterDelay(releaseSeconds.load(), [weak] {
            if (const auto state = weak.lock()) {
                state->lock->withLock([&] {
                    state->database.reset();
                    // Cleared together with the directory, so that the next search can schedule a
                    // new release.
                    state->flushToken.reset();
                });
            }
        });
    }
};

// State's constructor copies the file names from the half-built manager. That works because state_
// is declared after them and so is initialized last; moving it up in the class would copy strings
// not yet constructed.
UserDatabaseManager::UserDatabaseManager(ApplicationServices& app)
    : HoldsApplicationServices(app), eventBus(app.eventBus), state_(std::make_shared<State>(app, *this))
{
    subscriptions.subscribe(eventBus->loginSuccess(),
                            [weak = std::weak_ptr<State>(state_)](const std::shared_ptr<LoginSuccess>&) {
                                if (const auto state = weak.lock()) {
                                    state->onLoginSuccess();
                                }
                            });
}

// Members are destroyed in reverse order of declaration, so state_ goes before subscriptions. A
// login event in that gap finds the weak pointer expired and does nothing.
UserDatabaseManager::~UserDatabaseManager() = default;

Halvik::FilePathPtr UserDatabaseManager::databasePath() const
{
    return state_->storeFile(databaseFilename);
}

Halvik::FilePathPtr UserDatabaseManager::metadataPath() const
{
    return state_->storeFile(metadataFilename);
}

std::string UserDatabaseManager::makeDomainSpecificName(const std::string& domain, const std::string& username)
{
    // "CORP" and "ann" give "CORP\ann", while "CORP" and "LAB\ann" stay "LAB\ann", so a name that
    // already carries a domain does not get a second one.
    if (!domain.empty() && username.find('\\') == std::string::npos) {
        return domain + "\\" + username;
    }
    return username;
}

void UserDatabaseManager::setReleaseIntervalForTesting(double seconds)
{
    state_->releaseSeconds.store(seconds);
}

// Loads and searches under separate holds of the lock. The release or a finished download may
// empty database in between, so each search tests the pointer again under the lock it uses it
// with.
std::shared_ptr<UserAndGroupSearchResponse>
UserDatabaseManager::search(const std::shared_ptr<UserAndGroupSearchRequest>& request)
{
    auto response = UserAndGroupSearchResponse::make();
    if (!response) {
        return nullptr;
    }
    State& state = *state_;
    state.lock->withLock([&] {
        state.loadDatabase();
        state.scheduleRelease();
    });
    const std::string term = request ? request->getSearchTerm() : std::string();
    const std::int32_t maximum = request && request->hasMaxResults() ? clampedMaximum(request->getMaxResults()) : 0;
    // A missing request counts as type None, which enters neither branch below. That is why the
    // branch for users can use request without a test.
    const UserSearchType type = request ? request->getType() : UserSearchType::None;
    auto results = Vector_UserOrGroupPtr::make();
    if (!results) {
        return nullptr;
    }
    if (type == UserSearchType::UsersOnly || type == UserSearchType::UsersAndGroups) {
        const std::string group = request->getContainingGroup();
        appendResults(state.lock->withLock([&] {
            return state.database ? state.database->searchUsers(term, group, maximum) : nullptr;
        }),
                      results);
    }
    if (type == UserSearchType::GroupsOnly || type == UserSearchType::UsersAndGroups) {
        appendResults(state.lock->withLock([&] {
            return state.database ? state.database->searchGroups(term, maximum) : nullptr;
        }),
                      results);
    }
    response->setList(results);
    return response;
}

} // namespace Pontrel
