#pragma once
// Request: one HTTP exchange with the server, always owned through a
// RequestPtr. A request without a body is sent as a GET, one with a body as
// a POST carrying the body's Content-Type.
//
// Life: the maker configures it while it is new (processors, body, slots,
// timeout) on one thread, then enqueue() hands it over once to the main
// worker queue, where its server takes it (Server::enqueue). The transport
// interface is doStart, which the platform request implements, and the
// handle operations the transport calls back, one at a time and in order:
// handleResponseHeaders once, handleIncomingData per chunk, then exactly one
// of handleCloseSuccess (only after good headers) or handleCloseFailure.
//
// Close actions run once per exchange, on the thread that closes it: fire
// postDataFileClosed, then exactly one of failure, notModified (304) or
// success (2xx, after every processor's streamEnded), then closed, and then
// drop every slot. An exception from a slot or a processor is logged on the
// channel "Request" and never leaves the close actions; when it comes from
// the success step, success is not raised and the status stays
// goodResponse. Slots connected before enqueue() miss nothing.

#include "Keldar/Interface/ItemProgressStage.h"
#include "Keldar/JSON/JsonValue.h"
#include "Keldar/Security/InputStream.h"
#include "Keldar/Server/RequestPriority.h"
#include "Keldar/Server/StreamProcessor.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/weak_ptr.hpp>
#include <fmt/ostream.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

class Request;
class Server;

using RequestPtr = boost::shared_ptr<Request>;

class Request : private boost::noncopyable, public boost::enable_shared_from_this<Request> {
public:
    // Crosses the C interface as a plain number: the values are fixed.
    enum Status : std::int32_t {
        newRequest = 0,   // being configured; the only state that accepts a body or enqueue()
        enqueued = 1,     // accepted by the server's request queue
        goodResponse = 3, // headers with 200-299 or 304 arrived
        failed = 4,       // any other code, a transport failure or a cancellation
        goodClosed = 5,   // close actions of a good response ran
        badClosed = 6,    // close actions of a failed request ran
    };

    // Header name to value; names compare byte-wise (case-sensitive).
    using HeaderMap = std::map<std::string, std::string>;

    using Signal = boost::signals2::signal<void(const RequestPtr&)>;
    struct RequestSignals {
        Signal success;
        Signal notModified;
        Signal failure;
        Signal closed;
        Signal postDataFileClosed;
    };

    class RequestException : public Zyr::ExceptionBase {};
    class PostDataNotFound : public RequestException {};

    static constexpr int DefaultTimeoutSeconds = 180;
    static constexpr const char* JsonContentType = "application/json";

    // The platform request over the server and path: the only factory of
    // requests. Defined by the platform layer (and by the core's test
    // program).
    static RequestPtr create(const boost::shared_ptr<Server>& server, const std::string& path);

    virtual ~Request();

    // Starts the exchange; implemented by the platform request.
    virtual void doStart() = 0;
    // Releases the transport's objects once the close actions ran.
    virtual void disconnectAll_impl() {}

    // --- Configuration, while new, on the maker's thread.

    // Appends a consumer of the body; the request keeps it until destroyed.
    void addProcessor(const StreamProcessorPtr& processor);
    RequestSignals& getSignals() { return signals_; }

    // Writes the JSON text through LocalStorage (KeyType::Default) into a
    // file of that name inside a new temporary folder and makes it the body
    // ("application/json"); the file is deleted when the exchange ends. Once
    // only, while new: a second body or a late call is logged and ignored. A
    // storage error reaches the caller and leaves the request without a body.
    void setJsonPostData(const std::string& json, const std::string& name);
    void setJsonPostData(const JsonObject& object, const std::string& name);
    void setJsonPostData(const JsonArray& array, const std::string& name);
    // Makes the JSON text the body ("application/json") kept in memory only
    // and handed to the transport from there (getPostDataInMemory): nothing
    // of it reaches the disk, so bodies that carry secrets (a password) take
    // this form. The text is wiped when the exchange ends and when the
    // request goes away. Once only, while new, refused like a second body.
    void setJsonPostDataInMemory(std::string json);

    // Hands the request to the main worker queue, which passes it to its
    // server (nothing happens when the server is gone by then). Once only: a
    // second call is logged at ERROR and does nothing.
    void enqueue(RequestPriority priority);

    // Adds a header to send while the request is new (the server adds its
    // session cookie after enqueue); later calls, and a second value for a
    // name, are logged and ignored.
    void addRequestHeader(const std::string& name, const std::string& value);

    int getTimeout() const { return timeout_; }
    void setTimeout(int seconds) { timeout_ = seconds; }
    bool isHandleCloseActionsAsync() const { return handleCloseActionsAsync_; }
    void setHandleCloseActionsAsync(bool async) { handleCloseActionsAsync_ = async; }
    ItemProgressStagePtr getPostProgress() const { return postProgress_; }
    void setPostProgress(const ItemProgressStagePtr& stage) { postProgress_ = stage; }
    const std::string& getErrorMessage() const { return errorMessage_; }
    void setErrorMessage(const std::string& message) { errorMessage_ = message; }

    // --- Reads, from any thread.

    const std::string& getUrl() const { return url_; }
    Status getStatus() const { return status_.load(); }
    int getHttpResponseCode() const { return httpResponseCode_.load(); }
    bool isPost() const { return (!postDataPath_.empty() || postDataInMemory_) && !postDataType_.empty(); }
    // The body file (encrypted as its key type says) and its Content-Type.
    const boost::filesystem::path& getScrambledPostDataFile() const { return postDataPath_; }
    // The body held in memory instead of a file; the transport sends these
    // bytes as they are. Read only while the exchange runs: they are wiped
    // at its end.
    bool hasPostDataInMemory() const { return postDataInMemory_; }
    const std::string& getPostDataInMemory() const { return postDataBytes_; }
    const std::string& getPostDataType() const { return postDataType_; }
    // For the transport, once the request has started.
    const HeaderMap& getRequestHeaders() const { return requestHeaders_; }
    boost::shared_ptr<Server> getServer() const { return server_.lock(); }

    // --- The request queue.

    // The queue accepted the request.
    void wasEnqueued();

    // --- The transport.

    // The body file opened for reading, decrypted; PostDataNotFound when it
    // is missing or cannot be opened.
    InputStreamPtr getPostDataStream();
    // Records the status code; true for 200-299 and 304. A failed response
    // takes its "Warning" header as the error message.
    bool handleResponseHeaders(int httpResponseCode, const HeaderMap& headers = {});
    // Hands a non-empty chunk to every processor in order. A processor's
    // exception passes to the transport, which then fails the exchange.
    void handleIncomingData(const char* bytes, std::size_t length);
    void handleIncomingData(const std::string& chunk) { handleIncomingData(chunk.data(), chunk.size()); }
    void handleCloseSuccess();
    void handleCloseFailure();

protected:
    // The URL is the server's address resolved with the path; without a
    // server (test doubles only) the path is the URL.
    Request(const boost::shared_ptr<Server>& server, const std::string& path);

    std::vector<StreamProcessorPtr> processors;

private:
    bool acceptsBody(const std::string& name) const;
    void wipePostDataInMemory() noexcept;
    void doPostCloseActions();
    void runCloseStep(const char* what, void (Request::*step)(const RequestPtr&));
    void raisePostDataFileClosed(const RequestPtr& self);
    void raiseOutcome(const RequestPtr& self);
    void raiseClosed(const RequestPtr& self);

    boost::weak_ptr<Server> server_;
    std::string url_;
    std::atomic<Status> status_{newRequest};
    std::atomic<int> httpResponseCode_{0};
    std::atomic<bool> handedOver_{false};
    std::atomic<bool> closeActionsRan_{false};
    int timeout_ = DefaultTimeoutSeconds;
    bool handleCloseActionsAsync_ = false;
    ItemProgressStagePtr postProgress_;
    std::string errorMessage_;
    boost::filesystem::path postDataPath_;
    std::string postDataType_;
    bool postDataInMemory_ = false;
    std::string postDataBytes_;
    HeaderMap requestHeaders_;
    RequestSignals signals_;
};

// "Request(<url>, <status number>, <response code>)".
std::ostream& operator<<(std::ostream& out, const Request& request);

template <>
struct fmt::formatter<Request> : fmt::ostream_formatter {};
