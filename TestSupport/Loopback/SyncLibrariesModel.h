#pragma once
// SyncLibrariesModel: the server's libraries and which of them are
// synchronised to the device, served by a LoopbackServer behind
// DeviceApiModel::requireSession (so it replaces that model's plain
// "/device/libraries" route).
//
// GET "/device/libraries" answers a JSON array of the records of the
// device's synced libraries, in the order they joined the set.
// POST "/device/devicelibraries/changeLibrarySyncStatus" takes
// {"libraryId": <integer>, "shouldSync": <bool>} as "application/json"
// (else 415; any other body 400; a library the server does not hold 404),
// adds the library to the synced set or removes it, and journals "add" or
// "delete" for each channel node of its record when the set changed; it
// answers 200 with {}.
//
// Faults: scripted replies for the next library lists, one per request,
// answered instead of the list (a body that is no JSON, a cut-off body, a
// dropped connection, an error status). Any thread may call; handlers run
// on the server's I/O thread.

#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/LoopbackServer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VelmorTest {

class SyncLibrariesModel {
public:
    static constexpr const char* LibrariesPath = "/device/libraries";
    static constexpr const char* ChangeSyncStatusPath = "/device/devicelibraries/changeLibrarySyncStatus";

    struct Change {
        std::int64_t node = 0;
        std::string changeType;
        bool operator==(const Change& other) const { return node == other.node && changeType == other.changeType; }
    };

    SyncLibrariesModel(LoopbackServer& server, const DeviceApiModel& api);
    SyncLibrariesModel(const SyncLibrariesModel&) = delete;
    SyncLibrariesModel& operator=(const SyncLibrariesModel&) = delete;

    // A library the server holds, as its record's JSON text (with an integer
    // "id"); replaces the record of the same id.
    void setLibrary(const std::string& recordJson);
    // Drops the library from the server and from the synced set.
    void dropLibrary(std::int64_t id);
    // The device's synced libraries, in this order.
    void setSynced(std::vector<std::int64_t> ids);
    std::vector<std::int64_t> synced() const;
    // The next library lists answer these replies instead, one each.
    void scriptListReplies(std::vector<Reply> replies);

    std::vector<Change> journal() const;
    // The bodies of every status change received, refused ones too.
    std::vector<std::string> statusChangeBodies() const;
    int listRequests() const;

    // {"id", "name", "libraryType", "uuid", "libraryChannelNodes": [{"channelNodeId"}...]};
    // an empty type is left out.
    static std::string record(std::int64_t id, const std::string& name, const std::vector<std::int64_t>& channelNodes,
                              const std::string& libraryType = "DOCUMENT", const std::string& uuid = "");

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
