#pragma once
// UserDirectoryModel: the device API's user directory, served by a
// LoopbackServer behind DeviceApiModel::requireSession.
//
// POST "/device/user/search" (JSON: "searchTerm", "getAll"): with "getAll"
// true the whole directory, {"sections": {title: [entries]}, ...} in the
// order the sections were given, or, for a directory too large to return,
// {"tooManyToReturnAll": true} without sections; otherwise {"list": [...]}
// of the entries whose name or e-mail address contains the search term
// (ASCII case ignored), each once, in section order, and, when told to, the
// sections beside it. GET "/device/user/userDatabase" answers the directory
// record set for it ({"users", "groups"}) with its "ETag" when one is set,
// and 304 without a body when "If-None-Match" names that tag; it can be
// switched to fail as a RouteFault.
//
// Entries are JSON texts (see entry). Any thread may call; handlers run on
// the server's I/O thread.

#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/RouteFault.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VelmorTest {

class UserDirectoryModel {
public:
    static constexpr const char* SearchPath = "/device/user/search";
    static constexpr const char* DatabasePath = "/device/user/userDatabase";

    using Section = std::pair<std::string, std::vector<std::string>>;

    UserDirectoryModel(LoopbackServer& server, const DeviceApiModel& model);
    ~UserDirectoryModel();
    UserDirectoryModel(const UserDirectoryModel&) = delete;
    UserDirectoryModel& operator=(const UserDirectoryModel&) = delete;

    void setSections(std::vector<Section> sections);
    // The whole directory is refused as too large (default false).
    void setTooManyToReturnAll(bool tooMany);
    // Search answers carry the sections too (default false).
    void setSectionsInSearchAnswers(bool withSections);
    // The text of the directory record.
    void setUserDatabase(const std::string& json);
    // The directory's entity tag; none (the default) sends no "ETag".
    void setUserDatabaseEtag(std::optional<std::string> etag);
    // Replaces the directory's answer until switched back to RouteFault::None.
    void setUserDatabaseFault(RouteFault fault);

    // {"id", "name", "email", "group": false}.
    static std::string entry(std::int64_t id, const std::string& name, const std::string& email);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
