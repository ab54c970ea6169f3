#pragma once
// BrowseModel: the device API's browse endpoints, served by a LoopbackServer
// behind DeviceApiModel::requireSession. GET "/device/browse/<listing>" for
// the listings "SourceLocations", "ChannelNode/<id>", "LibrariesAll",
// "LibrariesDevice", "LibrariesServer" and "Library/<id>", and POST
// "/device/browse/Search" (the listing "Search/<searchTerm>" when the model
// holds one for the request's "searchTerm", else "Search"), answer
// {"nodes": [...]} with the listing's node
// objects in order and an "ETag" naming the listing's version; a request
// whose "If-None-Match" names the current version gets 304 without a body.
// A search answer set with setSearchAnswer decides the listing of every
// search instead. A listing the model does not hold answers 404. Scripted failures answer
// their status with the error text in a "Warning" header, one per request.
// Replies can be held back, as a slow server's are, until released.
//
// Node objects are JSON texts; the makers below give the usual shapes. Any
// thread may call; handlers run on the server's I/O thread.

#include "TestSupport/Loopback/DeviceApiModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VelmorTest {

class BrowseModel {
public:
    static constexpr const char* BrowsePrefix = "/device/browse/";
    static constexpr const char* SearchPath = "/device/browse/Search";

    BrowseModel(LoopbackServer& server, const DeviceApiModel& model);
    ~BrowseModel();
    BrowseModel(const BrowseModel&) = delete;
    BrowseModel& operator=(const BrowseModel&) = delete;

    // Replaces the listing's nodes and gives it a new version (a new ETag).
    void setListing(const std::string& listing, std::vector<std::string> nodeObjects);
    // A new version of the listing with the same nodes.
    void renewETag(const std::string& listing);
    // The listing's current ETag; empty for a listing the model does not hold.
    std::string etagOf(const std::string& listing) const;
    // The next requests of the listing answer these statuses, with the text
    // as the reason the server gives.
    void scriptFailures(const std::string& listing, std::vector<int> statuses, const std::string& errorText);
    // Later browse requests and searches wait (holding the server's I/O
    // thread) until release; destroying the model releases them.
    void hold();
    void release();
    // Whether a request waits in a held reply.
    bool waitingHeld() const;
    // The bodies of the search posts received, in arrival order.
    std::vector<std::string> searchBodies() const;
    // Every later search answers the node objects this gives for its
    // "searchTerm" (a body without one gives the empty text), with a new
    // ETag per answer; it runs on the server's I/O thread.
    void setSearchAnswer(std::function<std::vector<std::string>(const std::string& searchTerm)> answer);

    // {"id", "name", "nodeType": "FOLDER"}.
    static std::string folder(std::int64_t id, const std::string& name);
    // The modification time document() gives: 2026-03-02 09:30 UTC, in
    // milliseconds since 1970.
    static constexpr std::int64_t DocumentModifiedTime = 1772443800000;

    // {"id", "name", "nodeType": "FILE", "contentType": "application/pdf",
    //  "size" (a decimal text), "binaryLastModifiedTime": DocumentModifiedTime}.
    static std::string document(std::int64_t id, const std::string& name, std::int64_t size);
    // A library node: {"id", "name", "library": {"id", "name"}}.
    static std::string library(std::int64_t id, const std::string& name);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
