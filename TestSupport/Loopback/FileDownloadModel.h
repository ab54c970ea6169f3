#pragma once
// FileDownloadModel: the device API's document-data endpoint, served by a
// LoopbackServer behind DeviceApiModel::requireSession. GET
// "/device/file/<id>" answers the document's bytes with "ETag" (the quoted
// lower-case hex SHA-1 of the bytes) and "Velmor-Probable-Size"; a request
// whose "If-None-Match" names the current tag (quoted or not) gets 304
// without a body; an unknown document gets 404.
//
// Faults, scripted per document and used up one request at a time in the
// order scripted: a status answered without the document (0: the connection
// closes without an answer), a body cut off after half its bytes, and a body
// whose bytes do not match its "ETag". A gate holds every answer until opened (the test
// sees the download running), and a pace sends bodies in small pieces.
// Any thread may call; the handler runs on the server's I/O thread.

#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/LoopbackServer.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VelmorTest {

class FileDownloadModel {
public:
    static constexpr const char* FilePrefix = "/device/file/";

    enum class Fault {
        CutOffBody,     // the announced length, then the connection drops half-way
        MismatchedBody, // full body whose bytes differ from the tag
    };

    FileDownloadModel(LoopbackServer& server, const DeviceApiModel& model);
    ~FileDownloadModel();
    FileDownloadModel(const FileDownloadModel&) = delete;
    FileDownloadModel& operator=(const FileDownloadModel&) = delete;

    void setDocument(std::int64_t id, std::string bytes);
    // The lower-case hex SHA-1 of the bytes.
    static std::string sha1Hex(const std::string& bytes);

    // Answers the next requests of the document with these statuses, one
    // each (0: no answer at all).
    void scriptStatuses(std::int64_t id, std::vector<int> statuses);
    void scriptFault(std::int64_t id, Fault fault);
    // While closed, answers wait (on the server's thread) until opened or
    // the model goes. Opened by default.
    void closeGate();
    void openGate();
    // Whether an answer waits at the closed gate within 20 seconds.
    bool waitForHeldAnswer();
    // Bodies go out in pieces of this size with this pause between them.
    void setPace(std::size_t pieceSize, std::chrono::milliseconds pause);

    // What each request of the document got: 200, 304, a scripted status,
    // or -1 for a fault.
    std::vector<int> answers(std::int64_t id) const;
    // The "If-None-Match" each request of the document carried ("" none).
    std::vector<std::string> ifNoneMatch(std::int64_t id) const;
    // The ids requested, in order.
    std::vector<std::int64_t> requestOrder() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
