#pragma once
// UserDatabaseManager: an offline copy of the server's directory of users
// and groups, kept as two files in the current data store's "user" folder
// (the directory and its entity tag, both written encrypted when the
// server's policy asks), and a search over it that never uses the network.
//
// After every login the directory is asked for with the stored tag, so an
// unchanged directory costs one reply without a body; a new one replaces
// both files, a failure or a 304 leaves them. A search loads the file into
// memory, where it stays until one release a fixed interval after the
// search that loaded it (later searches do not push it back), or until the
// next successful download. Files from older versions in the configuration
// folder are moved into the store on login.
//
// Threads: one recursive lock guards the directory in memory, the tag, the
// pending release and every read and write of the two files (a save takes
// it again, hence recursive). The core's searches run under it; making the
// result records runs after it is released. Login handling runs on the
// bridge's event queue, the request's handlers on the core's thread, the
// release on the main loop, a search on the caller's thread. The state the
// handlers use is shared with them, so a late one finds it alive.

#include "Pontrel/application/HoldsApplicationServices.h"

#include "Halvik/Async/Subscriptions.h"
#include "Halvik/Platform/Filesystem/FilePath.h"

#include <memory>
#include <string>

namespace Pontrel {

class BridgeEventBus;
class UserAndGroupSearchRequest;
class UserAndGroupSearchResponse;

class UserDatabaseManager : public HoldsApplicationServices {
public:
    explicit UserDatabaseManager(ApplicationServices& app);
    ~UserDatabaseManager();

    // Empty only when the core cannot make the response record; without a
    // data store or a directory file, a response with an empty list.
    std::shared_ptr<UserAndGroupSearchResponse> search(const std::shared_ptr<UserAndGroupSearchRequest>& request);

    // "user/UserDatabase.json" and "user/UserDatabaseMetadata.json" in the
    // current data store's folder; nullptr without a data store.
    Halvik::FilePathPtr databasePath() const;
    Halvik::FilePathPtr metadataPath() const;

    // The domain, a backslash and the name, when there is a domain and the
    // name holds no backslash yet; otherwise the name.
    static std::string makeDomainSpecificName(const std::string& domain, const std::string& username);

    // For tests: the release interval of searches from now on.
    void setReleaseIntervalForTesting(double seconds);

    const std::shared_ptr<BridgeEventBus> eventBus;
    Halvik::Subscriptions subscriptions;
    const std::string userFolder = "user";
    const std::string databaseFilename = "UserDatabase.json";
    const std::string metadataFilename = "UserDatabaseMetadata.json";
    const std::string ETAG_KEY = "etag";
    static constexpr double RAM_CACHE_SECONDS = 30.0;

    struct State;

private:
    const std::shared_ptr<State> state_;
};

} // namespace Pontrel
