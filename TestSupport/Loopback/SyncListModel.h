#pragma once
// SyncListModel: the server's change list and its channel nodes for one
// device, served by a LoopbackServer for the sessions of a DeviceApiModel,
// over that device's change journal in a SyncAckModel.
//
// GET "/device/sync/synclist?newSyncList=true" snapshots the journal's
// unacknowledged changes that no later change of their node superseded
// (plus any listed-only changes) into pages and
// answers the first; "newSyncList=false" answers the next page. A page is
// {"syncListCreationTime", "nodeChanges": [{"entityChangeType", "handle":
// {"id", "type"}, "binaryDownloadSize"}], "remainingItems" (changes on later
// pages), "finished", "totalDownloadSize"}. A page holds at most the page
// size of changes, and its deletes all carry its creation time (a page ends
// where a delete of another time comes), so acknowledging a delete with the
// page's time marks its journal line.
//
// GET "/device/ChannelNode/{id}" answers the node's JSON (nodeObject: with
// "syncTime" of its latest change, "size" as text, "latestFileHash", and the
// optional members when the node has them), then, when the
// node has parsed text, "\n:" and the gzip of the text's stored token
// stream; 404 for an unknown id.
//
// Faults: scripted page replies (malformed JSON, a status, a body cut off),
// nodes answered without their ":" part, and node replies held after the
// first n until released (answered, or dropped like a server gone away).
// A held reply blocks the server's I/O thread, so the whole server waits.
// Any thread may call; handlers run on the server's I/O thread.

#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/Loopback/SyncAckModel.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VelmorTest {

class SyncListModel {
public:
    static constexpr const char* SyncListPath = "/device/sync/synclist";
    static constexpr const char* ChannelNodePath = "/device/ChannelNode/";

    struct ServerNode {
        std::int64_t id = 0;
        std::string name;
        bool file = true;
        std::string contentType = "application/pdf";
        std::string latestFileHash;
        std::int64_t size = 0;
        std::optional<std::string> parsedText;
        std::optional<std::string> channelSpecificId; // the document's id in its channel, as links name it
        std::optional<std::int64_t> channelParent;     // the folder the node is filed in
        std::optional<std::string> metadata;           // the node's server metadata, a JSON object's text
        std::optional<bool> writable;                  // whether the user may change it; left out when unset
        // What a real server's record also carries; each is left out when unset.
        std::optional<std::int64_t> channelId;              // the channel that holds the node
        std::optional<std::string> channelName;
        std::optional<std::string> channelPath;             // "/"-joined folder names within the channel
        std::optional<std::int64_t> nsthread;               // the channel's tree number
        std::optional<std::int64_t> nsleft;                 // nested-set bounds within that tree
        std::optional<std::int64_t> nsright;
        std::optional<std::int64_t> binaryLastModifiedTime; // milliseconds since 1970, UTC
        std::optional<std::int64_t> nodeOrder;
        std::optional<std::int64_t> numberOfChildren;
        std::optional<bool> canEmail;
        std::optional<bool> canOpenIn;
        std::optional<bool> canPrint;
        std::int64_t syncTime = 0; // set by the model
    };

    enum class PageFault { Malformed, Unavailable, CutOff };

    SyncListModel(LoopbackServer& server, const DeviceApiModel& api, SyncAckModel& journal,
                  SyncAckModel::Device device);
    // Releases held replies (dropping them).
    ~SyncListModel();
    SyncListModel(const SyncListModel&) = delete;
    SyncListModel& operator=(const SyncListModel&) = delete;

    // Adds or replaces the node; journals "add" or "update" at a new time.
    void putNode(ServerNode node);
    // Adds or replaces the node at a new time without journaling it: the
    // server holds it, and the device gets it only once a change of it is
    // journaled (a node outside the device's libraries).
    void putUnlistedNode(ServerNode node);
    // Removes the node; journals "delete" at the time of the next delete
    // batch (every delete until the next list shares it).
    void deleteNode(std::int64_t id);
    // A node the server holds joins the device's libraries: journals "add"
    // at a new time. False for a node the server does not hold.
    bool offerNode(std::int64_t id);
    // A node leaves the device's libraries but stays on the server: journals
    // "delete" as deleteNode does.
    void withdrawNode(std::int64_t id);
    // A change that the next new list carries but the journal never had.
    void addListedChange(std::int64_t id, const std::string& changeType);
    void setPageSize(std::size_t size);
    void setTotalDownloadSize(std::int64_t bytes);
    // The next page requests answer these faults first, one each (nullopt:
    // answered normally); a faulted page is not used up.
    void scriptPageFaults(std::vector<std::optional<PageFault>> faults);
    void answerWithoutContent(std::int64_t id);
    // Node replies after the first n of every later request are held.
    void holdNodesAfter(int answered);
    // Lets the held replies go: answered, or dropped like a server gone
    // away (then every later request is dropped until setReachable).
    void releaseHeld(bool answer);
    void setReachable(bool reachable);
    int heldNodeRequests() const;

    std::map<std::int64_t, ServerNode> tree() const;
    // "true" or "false" per change-list request, in order.
    std::vector<std::string> pageRequests() const;
    std::map<std::int64_t, int> nodeRequests() const;

    // The stored token stream of a text, as the index reads parsed content:
    // its words in lower case with their byte offsets.
    static std::string storedTokens(const std::string& text);
    // The node's record as the server sends it (the JSON part of a node
    // reply, also the shape of a browse listing's entry): "size" is a
    // decimal text, as real servers send it; a folder has no content type.
    static std::string nodeObject(const ServerNode& node);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
