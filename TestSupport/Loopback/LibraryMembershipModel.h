#pragma once
// LibraryMembershipModel: the device API's removal of a channel node from a
// library, served by a LoopbackServer behind DeviceApiModel::requireSession.
//
// POST "/device/devicelibraries/removeNodeFromLibrary" with
// {"libraryId", "channelNodeId"} drops that membership and answers
// {"succeeded": true}; the next requests can be scripted to answer
// {"succeeded": false, "message": ...}, an empty object, or a status (the
// error text in a "Warning" header). A scripted answer can also be held
// back until released, as a server that takes its time.
//
// Any thread may call; handlers run on the server's I/O thread.

#include "TestSupport/Loopback/DeviceApiModel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VelmorTest {

class LibraryMembershipModel {
public:
    static constexpr const char* RemoveNodeFromLibraryPath = "/device/devicelibraries/removeNodeFromLibrary";

    LibraryMembershipModel(LoopbackServer& server, const DeviceApiModel& model);
    ~LibraryMembershipModel();
    LibraryMembershipModel(const LibraryMembershipModel&) = delete;
    LibraryMembershipModel& operator=(const LibraryMembershipModel&) = delete;

    void addMember(std::int64_t libraryId, std::int64_t channelNodeId);
    bool isMember(std::int64_t libraryId, std::int64_t channelNodeId) const;

    // The next removal answers as scripted and changes nothing.
    void refuseNext(const std::string& message);
    void answerNextWithEmptyObject();
    void answerNextWithStatus(int status, const std::string& errorText = "");

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
