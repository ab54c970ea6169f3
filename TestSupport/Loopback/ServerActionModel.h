#pragma once
// ServerActionModel: the device API's perform-action endpoint, served by a
// LoopbackServer behind DeviceApiModel::requireSession. POST
// "/device/action/performAction" applies "delete", "createFolder", "rename",
// "move" and "copy" to the model's channel node tree and answers
// {"success", "result": {"resultCode", "message", "nodeChanges", "nodes"}}
// as a real server does: "NotFound" for an unknown id, "AlreadyExists" for a
// name a sibling already carries (exact comparison). Scripted faults answer
// the next request instead: a refusal with a chosen code and message, a
// status with a "Warning" text, no answer at all, or a dropped connection.
// Replies can be held back, as a slow server's are, until released. A
// change listener hears each applied action, so the rest of a server (its
// browse listings) can follow the tree.
//
// Any thread may call; the handler runs on the server's I/O thread.

#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/LoopbackServer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VelmorTest {

class ServerActionModel {
public:
    static constexpr const char* PerformActionPath = "/device/action/performAction";

    ServerActionModel(LoopbackServer& server, const DeviceApiModel& sessions);
    ~ServerActionModel();
    ServerActionModel(const ServerActionModel&) = delete;
    ServerActionModel& operator=(const ServerActionModel&) = delete;

    // A node of the tree; parent 0 is the top.
    void addFolder(std::int64_t id, const std::string& name, std::int64_t parent);
    void addDocument(std::int64_t id, const std::string& name, std::int64_t parent);
    bool has(std::int64_t id) const;
    // The node's name and parent, when it exists.
    std::optional<std::string> nameOf(std::int64_t id) const;
    std::optional<std::int64_t> parentOf(std::int64_t id) const;
    // Whether the node is a folder, when it exists.
    std::optional<bool> isFolder(std::int64_t id) const;
    // The children's ids in the order they were added.
    std::vector<std::int64_t> childrenOf(std::int64_t id) const;

    // The next request is answered "success": false with this result code
    // (its wire text) and message, and changes nothing.
    void scriptRefusal(const std::string& resultCode, const std::string& message);
    // The next request is answered with the status and the text in "Warning".
    void scriptStatus(int status, const std::string& warning);
    // The next request is read and never answered.
    void scriptNoAnswer();
    // The next request is read, then its connection is closed unanswered.
    void scriptDropped();
    // Later requests wait (holding the server's I/O thread) until release;
    // destroying the model releases them.
    void hold();
    void release();
    // Whether a request waits in a held reply.
    bool waitingHeld() const;
    // Answers carry these extra changes and node records after their own
    // (JSON texts of an "EntityChange" and of the "nodes" object's members).
    void addExtraChanges(std::vector<std::string> changes, std::string nodesObject = "{}");
    // Called on the server's I/O thread, outside the model's lock and before
    // the answer goes, after every action that changed the tree.
    void setChangeListener(std::function<void()> listener);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
