#pragma once
// DeviceLibrariesModel: the device API's device-library and library-editing
// endpoints, served by a LoopbackServer behind DeviceApiModel::requireSession.
//
// "/device/devicelibraries/":
// - GET "getlibraries" answers the JSON array of the library objects set,
//   in the order set; it can be held back until released.
// - POST "updatelibraries" (a JSON array of {"id" as text, "onDevice", ...})
//   applies each "onDevice" to the library of that id and answers 200; the
//   choices listener then hears each library whose "onDevice" changed, so
//   the rest of a server (its synced set, its change list) can follow.
// - GET "removelibrary/<id>" answers 200.
// - POST "saveLibrary" answers the text set ({"succeeded": true, "id": 901}
//   by default); an empty text answers 200 without a body.
// - GET "deletelibrary/<id>" answers {"succeeded": true}, or 404 when told.
// - POST "addNodeToLibrary" and "changeLibrarySyncStatus" answer 200.
// Each endpoint can be scripted to answer its next requests with statuses
// (the error text in a "Warning" header). The server records every request
// with its body.
//
// Any thread may call; handlers run on the server's I/O thread.

#include "TestSupport/Loopback/DeviceApiModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VelmorTest {

class DeviceLibrariesModel {
public:
    static constexpr const char* Prefix = "/device/devicelibraries/";
    static constexpr const char* GetLibrariesPath = "/device/devicelibraries/getlibraries";
    static constexpr const char* UpdateLibrariesPath = "/device/devicelibraries/updatelibraries";
    static constexpr const char* RemoveLibraryPrefix = "/device/devicelibraries/removelibrary/";
    static constexpr const char* SaveLibraryPath = "/device/devicelibraries/saveLibrary";
    static constexpr const char* DeleteLibraryPrefix = "/device/devicelibraries/deletelibrary/";
    static constexpr const char* AddNodeToLibraryPath = "/device/devicelibraries/addNodeToLibrary";
    static constexpr const char* ChangeSyncStatusPath = "/device/devicelibraries/changeLibrarySyncStatus";

    DeviceLibrariesModel(LoopbackServer& server, const DeviceApiModel& model);
    ~DeviceLibrariesModel();
    DeviceLibrariesModel(const DeviceLibrariesModel&) = delete;
    DeviceLibrariesModel& operator=(const DeviceLibrariesModel&) = delete;

    // The device-library objects (JSON texts) getlibraries answers.
    void setLibraries(std::vector<std::string> libraryObjects);
    std::vector<std::string> libraries() const;
    // Later getlibraries requests wait (up to 30 seconds) until released.
    void holdLibraryFetches();
    void releaseLibraryFetches();
    // The next requests of the endpoint (a path above, or a prefix for the
    // endpoints that end in an id) answer these statuses.
    void scriptStatuses(const std::string& endpoint, std::vector<int> statuses, const std::string& errorText = "");
    void setSaveLibraryAnswer(const std::string& json);
    // deletelibrary answers 404, as a server that does not know it.
    void setDeleteUnknown(bool unknown);
    // Called on the server's I/O thread, outside the model's lock, once per
    // library whose on-device state an update changed, in the update's order.
    using ChoicesListener = std::function<void(std::int64_t id, bool onDevice)>;
    void setChoicesListener(ChoicesListener listener);

    // {"name", "id", "size", "onDevice": false, "forcedSync": false,
    //  "sharedBy": false, "sharedWith": false}.
    static std::string library(std::int64_t id, const std::string& name, std::int64_t size = 0);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
