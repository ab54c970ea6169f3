#pragma once
// UploadModel: the server's documents and the two-phase upload endpoints,
// served by a LoopbackServer for the sessions of a DeviceApiModel.
//
// POST "/device/preupload" takes a multipart body ("frontier") with a
// "file-info" JSON part; POST "/device/upload" takes "file-info" and
// "file-data". Both answer the create-or-update reply ("result", "message",
// "success", "retryOverwrite", "updateAction", "channelNodeId"). A
// "file-info" with a "nodeId" updates that document, one without creates a
// new one in "parentNodeId" (so does a "nodeId" with a negative id, a form
// instance made on the device); an update whose "ancestorHash" is not the
// document's current hash and whose "behaviourOnConflict" is "Ask" answers
// "success" false, "retryOverwrite" true. While check-in answers are asked
// for (askForUserInput), a "file-info" without "userResponses" answers
// "success" false with "userInputFieldsRequired". An accepted upload adds a
// version (journalled); an accepted pre-upload changes nothing.
//
// GET "/device/ChannelNode/<id>" answers the document's "id", "name" and
// "latestFileHash" (SHA-1 of its latest version, lower-case hex unless
// answerHashesInUpperCase), 404 for an unknown id; a server whose change
// list model answers node requests makes the model without that route.
// The upload listener hears each accepted upload, so the rest of a server
// (its browse listings) can follow.
//
// A scripted refusal answers the next upload-endpoint post "success" false
// with the "retryOverwrite", "updateAction" and "message" a test gives,
// whatever the post holds; the check-in fields asked for are the classes a
// test names (LOG_MESSAGE alone by default), in its order.
//
// Faults: scripted statuses, one per upload-endpoint post from then on (0:
// the connection closes without an answer; a negative one answers as
// usual). Any thread may call; handlers
// run on the server's I/O thread.

#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/LoopbackServer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VelmorTest {

class UploadModel {
public:
    struct Version {
        std::string bytes;
        std::string fileInfo; // the "file-info" JSON text it came with
    };
    struct Document {
        std::int64_t id = 0;
        std::int64_t parent = 0;
        std::string name;
        std::vector<Version> versions;
    };
    // One request to an upload endpoint, as received.
    struct Post {
        std::string path;
        std::vector<std::string> partNames;
        std::string fileInfo;
        std::string fileData;
    };

    struct Refusal {
        bool retryOverwrite = false;
        bool updateAction = false;
        std::string message;
    };

    enum class NodeReplies { Served, LeftToOthers };
    UploadModel(LoopbackServer& server, const DeviceApiModel& api, NodeReplies nodeReplies = NodeReplies::Served);
    UploadModel(const UploadModel&) = delete;
    UploadModel& operator=(const UploadModel&) = delete;

    // A document on the server with one version.
    void addDocument(std::int64_t id, std::int64_t parent, const std::string& name, const std::string& bytes);
    void askForUserInput(bool ask);
    // The "fieldClass" of each field asked for while askForUserInput.
    void askForFields(std::vector<std::string> fieldClasses);
    void scriptRefusal(Refusal refusal);
    // Hashes in node replies in upper-case hex, as some servers send them.
    void answerHashesInUpperCase(bool upper);
    void scriptStatuses(std::vector<int> statuses);
    // Called on the server's I/O thread, outside the model's lock, with the
    // document an accepted upload created or updated.
    void setUploadListener(std::function<void(const Document&)> listener);

    std::vector<Document> documents() const;
    std::vector<Post> posts() const;
    // One line per accepted upload: "create <id>" or "update <id>".
    std::vector<std::string> journal() const;

    static std::string sha1Hex(const std::string& bytes);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
