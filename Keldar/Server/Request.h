#pragma once
// Request: one HTTP exchange with the server, always owned through a
// RequestPtr. A request without a body is sent as a GET, one with a body as
// a POST carrying the body's Content-Type.
//
// Life: the maker configures it while it is new (processors, body, response
// file, slots, timeout) on one thread, then enqueue() hands it over once to
// the main worker queue, where its server takes it (Server::enqueue) and its
// request queue starts it. The transport interface is doStart, which the
// platform request implements, and the handle operations the transport
// calls back, one at a time and in order, on its own serial queue:
// handleResponseHeaders once, handleIncomingData per chunk, then exactly one
// close: handleCloseSuccess (only after good headers) posted to the worker
// pool when isHandleCloseActionsAsync() holds, else to the main worker
// queue; or setErrorMessage and handleCloseFailure posted to the main worker
// queue.
//
// Close actions run once per exchange, on the thread that closes it: fire
// postDataFileClosed, then exactly one of failure, notModified (304) or
// success (2xx, after every processor's streamEnded), then closed, and then
// drop the signals (disconnectAll). An exception from a slot or a processor
// is logged on the channel "Request" and never leaves the close actions;
// when it comes from the success step, the status stays goodResponse.
//
// Bodies are encrypted files (the scrambled post-data file), decrypted as
// they are sent; the one other kind is a body held in memory for bodies
// that carry a secret. A response file is written encrypted into a
// temporary file bound to its final name and moved into place only after a
// good close. The request takes no lock: it relies on the threads above.

#include "Keldar/JSON/JsonValue.h"
#include "Keldar/Security/InputStream.h"
#include "Keldar/Security/KeyType.h"
#include "Keldar/Security/OutputStream.h"
#include "Keldar/Server/RequestPriority.h"
#include "Keldar/Server/ServerRef.h"
#include "Keldar/Server/StreamProcessor.h"
#include "Keldar/Server/TransportFailure.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/exception/error_info.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/noncopyable.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/weak_ptr.hpp>
#include <fmt/ostream.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

class ItemProgressStage;
class Request;
class Server;
class Sha1Hash;

using RequestPtr = boost::shared_ptr<Request>;

class Request : private boost::noncopyable, public boost::enable_shared_from_this<Request>, public HasServerRef {
public:
    static constexpr int HTTP_STATUS_OK = 200;
    static constexpr int HTTP_STATUS_NOT_MODIFIED = 304;
    static constexpr int HTTP_STATUS_NOT_FOUND = 404;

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

    // Body kinds of setScrambledPostDataFile.
    struct JsonPostData {};          // "application/json"
    struct MultipartFormPostData {}; // "multipart/form-data; boundary=frontier"

    // Empty messages; the URL and a path travel as error information.
    class RequestException : public Zyr::ExceptionBase {};
    class PostDataNotFound : public RequestException {};
    class DownloadPathAlreadySet : public RequestException {};
    class DownloadPathNotSet : public RequestException {};
    class FileIOConflict : public RequestException {};
    using errinfo_url = boost::error_info<struct tag_RequestUrl, std::string>;
    using errinfo_path = boost::error_info<struct tag_RequestPath, boost::filesystem::path>;
    // Attached to the file-system error of a response file that could not
    // be moved into place.
    using errinfo_moveDownload = boost::error_info<struct tag_moveDownloadErrorInfo, std::string>;

    static constexpr int DefaultTimeoutSeconds = 180;

    // The URL as logs show it: user information, path segments that carry a
    // token ("$" and the token) and the values of query parameters named
    // like a token, password or secret replaced by "***". Everything that
    // logs a request or its URL goes through it.
    static std::string loggableUrl(const std::string& url);
    static constexpr const char* JsonContentType = "application/json";

    // The platform request over the server and path: the only factory of
    // requests. Defined by the platform layer (and by the core's test
    // program).
    static RequestPtr create(const boost::shared_ptr<Server>& server, const std::string& path);
    // Closes the connections the platform keeps open between exchanges, so
    // that the next exchange of every server connects and decides its trust
    // anew: called when a trust decision may no longer hold (a certificate
    // saved or forgotten, another server or login, logout, wipe). Defined
    // beside create; any thread may call.
    static void resetConnections();

    // Drops the signals first.
    virtual ~Request();

    // Starts the exchange and returns at once; implemented by the platform
    // request. PostDataNotFound from getPostDataStream leaves it to the
    // caller, with the request still open.
    virtual void doStart() = 0;

    // --- Configuration, while new, on the maker's thread.

    // Appends a consumer of the body; the request keeps it until destroyed.
    void addProcessor(const StreamProcessorPtr& processor);
    // The signals; once they were dropped (after the close actions) an
    // ERROR is logged and a fresh, unconnected set is made.
    RequestSignals& getSignals();

    // Writes the JSON text through LocalStorage (KeyType::Default) into a
    // file of that name inside a new temporary folder and makes it the body
    // ("application/json"); the file is deleted when the exchange ends. Once
    // only, while new: a second body or a late call is logged and ignored. A
    // storage error reaches the caller and leaves the request without a body.
    void setJsonPostData(const std::string& json, const std::string& name);
    // Writes a body file for setScrambledPostDataFile: the text through
    // LocalStorage (KeyType::Default, counter block from the file's own
    // name), creating missing folders. A storage error reaches the caller.
    static void writePostDataFile(const boost::filesystem::path& path, const std::string& text);
    void setJsonPostData(const JsonObject& object, const std::string& name);
    void setJsonPostData(const JsonArray& array, const std::string& name);
    // Makes the JSON text the body ("application/json") kept in memory only
    // and handed to the transport from there (getPostDataInMemory): nothing
    // of it reaches the disk, so bodies that carry secrets (a password) take
    // this form. The text is wiped when the exchange ends and when the
    // request goes away. Once only, while new, refused like a second body.
    void setJsonPostDataInMemory(std::string json);
    // Makes an existing encrypted file the body, read back with the key
    // type. With the delete flag the file is deleted as the first close
    // action, whatever the outcome. Once only, while new.
    void setScrambledPostDataFile(const boost::filesystem::path& path, const std::string& contentType,
                                  bool deleteAfter, Zyr::Crypto::KeyType keyType);
    void setScrambledPostDataFile(const boost::filesystem::path& path, JsonPostData, bool deleteAfter);
    void setScrambledPostDataFile(const boost::filesystem::path& path, MultipartFormPostData, bool deleteAfter);
    // Replaces the Content-Type at any time, unchecked.
    void setPostDataType(const std::string& contentType);

    // The body is to end up in this file, encrypted with the key type, once
    // the exchange succeeded. Once only: a second path throws
    // DownloadPathAlreadySet and keeps the first.
    void saveTo(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType);
    // The same, but the body is written into that file as it arrives, with
    // no temporary file renamed over it: for a file that its caller trusts
    // only once it has checked the whole (by getResponseHash), such as a
    // staged download. A failed exchange deletes what was written.
    void saveInPlaceTo(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType);

    // Hands the request to the main worker queue, which passes it to its
    // server (nothing happens when the server is gone by then). Once only: a
    // second call is logged at ERROR and does nothing.
    void enqueue(RequestPriority priority);
    // Asks the server, on the main worker queue, to withdraw the request
    // while it waits; a started request is not affected.
    void cancel();

    // Adds a header to send while the request is new (the server adds its
    // session cookie after enqueue); later calls, and a second value for a
    // name, are logged and ignored.
    void addRequestHeader(const std::string& name, const std::string& value);
    // "If-None-Match" with the tag; an empty tag is logged and ignored.
    void setRequestETag(const std::string& etag);
    // Sets the "Cookie" header to the value, replacing the one given at
    // enqueue: the request queue calls it just before the start, so that a
    // request that waited while a new login ran carries the new session. Not
    // once the request has started (logged and ignored).
    void setSessionCookie(const std::string& value);

    int getTimeout() const { return timeout_; }
    void setTimeout(int seconds) { timeout_ = seconds; }
    bool isHandleCloseActionsAsync() const { return handleCloseActionsAsync_; }
    void setHandleCloseActionsAsync(bool async) { handleCloseActionsAsync_ = async; }
    // Advanced by the transport with sent body bytes.
    boost::shared_ptr<ItemProgressStage> getPostProgress() const { return postProgress_; }
    void setPostProgress(const boost::shared_ptr<ItemProgressStage>& stage) { postProgress_ = stage; }
    // Reset by a probable size and advanced with received body bytes.
    boost::shared_ptr<ItemProgressStage> getDownloadProgress() const { return downloadProgress_; }
    void setDownloadProgress(const boost::shared_ptr<ItemProgressStage>& stage) { downloadProgress_ = stage; }

    // --- Reads.

    RequestPtr getHandle() { return shared_from_this(); }
    const std::string& getUrl() const { return url_; }
    Status getStatus() const { return status_.load(); }
    // Whether its close actions have run (good or failed).
    bool hasClosed() const
    {
        const Status status = getStatus();
        return status == goodClosed || status == badClosed;
    }
    int getHttpResponseCode() const { return httpResponseCode_.load(); }
    bool isResponseNotModified() const { return httpResponseCode_.load() == HTTP_STATUS_NOT_MODIFIED; }
    const std::string& getResponseETag() const { return responseETag_; }
    // The failure text shown to callers; set by the transport and the queue.
    const std::string& getErrorMessage() const { return errorMessage_; }
    void setErrorMessage(const std::string& message) { errorMessage_ = message; }
    // Why the transport ended the exchange without an answer; set with the
    // error message, on the same thread.
    TransportFailure getTransportFailure() const { return transportFailure_; }
    void setTransportFailure(TransportFailure failure) { transportFailure_ = failure; }
    // What a user is told of the failure: the transport failure's sentence,
    // else the error message.
    std::string failureTextForUser() const
    {
        const std::string sentence = transportFailureSentence(transportFailure_);
        return sentence.empty() ? errorMessage_ : sentence;
    }
    // Set when the queue withdrew the waiting request.
    bool isCancelled() const { return cancelled_.load(); }
    boost::optional<std::int64_t> getExpectedContentLength() const { return expectedContentLength_; }

    bool isPost() const { return (!postDataPath_.empty() || postDataInMemory_) && !postDataType_.empty(); }
    // The body file (encrypted as its key type says) and its Content-Type.
    const boost::filesystem::path& getScrambledPostDataFile() const { return postDataPath_; }
    Zyr::Crypto::KeyType getPostDataKeyType() const { return postDataKeyType_; }
    const std::string& getPostDataType() const { return postDataType_; }
    // The body held in memory instead of a file; the transport sends these
    // bytes as they are. Read only while the exchange runs: they are wiped
    // at its end.
    bool hasPostDataInMemory() const { return postDataInMemory_; }
    const std::string& getPostDataInMemory() const { return postDataBytes_; }
    // For the transport, once the request has started.
    const HeaderMap& getRequestHeaders() const { return requestHeaders_; }

    // The complete response file: DownloadPathNotSet before saveTo,
    // FileIOConflict while it is being written.
    boost::filesystem::path getFilePath() const;
    // Lower-case hex SHA-1 of the whole body after a good close; empty for
    // a response without body.
    const std::string& getResponseHash() const { return responseHash_; }

    // --- The request queue, on its threads.

    // The queue accepted the request.
    void wasEnqueued();
    // The queue withdrew the waiting request: it fails with "Cancelled".
    void doPostCancelActions();

    // --- The transport, on its serial queue.

    // The body file opened for reading, decrypted. PostDataNotFound (with
    // the URL and path) when the file is missing or cannot be opened.
    InputStreamPtr getPostDataStream();
    // Records the code and reads "Velmor-Probable-Size", "ETag" and, for a
    // failure, "Warning"; true for 200-299 and 304.
    bool handleResponseHeaders(int httpResponseCode, const HeaderMap& headers);
    // One body chunk, in order: progress, digest, response file, processors.
    // A write or processor error passes to the transport, which then fails
    // the exchange. An empty chunk changes nothing.
    void handleIncomingData(const char* bytes, std::size_t length);
    void handleIncomingData(const std::string& chunk) { handleIncomingData(chunk.data(), chunk.size()); }
    void handleCloseSuccess();
    void handleCloseFailure();

    // --- Close actions.

    void raisePostDataFileClosed();
    // Destroys the signals (every slot is released), then disconnectAll_impl.
    void disconnectAll();

protected:
    // The URL is the server's address resolved with the path; without a
    // server (test doubles only) the path is the URL.
    Request(const boost::shared_ptr<Server>& server, const std::string& path);

    // Called after the signals were dropped; the platform request releases
    // its connection objects here.
    virtual void disconnectAll_impl();

    // Close steps of a good close, in this order.
    void calculateHashOnClose();
    void moveDownloadFileOnClose();
    void processRemainingData();

    std::vector<StreamProcessorPtr> processors;

private:
    bool acceptsBody(const std::string& name) const;
    void wipePostDataInMemory() noexcept;
    void openDownloadStream();
    void closeDownloadStream();
    void failAndClose();
    void doPostCloseActions();
    template <class Step>
    void guarded(const char* what, Step&& step);

    boost::filesystem::path postDataPath_;
    std::string postDataType_;
    std::atomic<Status> status_{newRequest};
    std::atomic<bool> cancelled_{false};
    std::string url_;
    std::string errorMessage_;
    TransportFailure transportFailure_ = TransportFailure::None;
    int timeout_ = DefaultTimeoutSeconds;
    std::atomic<int> httpResponseCode_{0};
    std::string responseETag_;
    HeaderMap requestHeaders_;
    bool handleCloseActionsAsync_ = false;
    boost::filesystem::path downloadResultPath_;
    boost::filesystem::path downloadTempPath_;
    bool downloadInPlace_ = false;
    OutputStreamPtr downloadStream_;
    Zyr::Crypto::KeyType downloadKeyType_ = Zyr::Crypto::KeyType::Unencrypted;
    Zyr::Crypto::KeyType postDataKeyType_ = Zyr::Crypto::KeyType::Default;
    boost::shared_ptr<Sha1Hash> responseDigest_;
    std::string responseHash_;
    boost::shared_ptr<ItemProgressStage> postProgress_;
    boost::shared_ptr<ItemProgressStage> downloadProgress_;
    // A close drops the current set, but keeps it until the request goes:
    // another thread may still be connecting to it.
    std::unique_ptr<RequestSignals> signals_;
    std::vector<std::unique_ptr<RequestSignals>> droppedSignals_;
    std::mutex signalsMutex_;
    boost::optional<std::int64_t> expectedContentLength_;

    std::atomic<bool> handedOver_{false};
    // One close per exchange: a second close call runs nothing.
    std::atomic<bool> closing_{false};
    std::atomic<bool> downloadStreamOpen_{false};
    bool postDataInMemory_ = false;
    std::string postDataBytes_;
};

// The task Request::enqueue posts to the main worker queue: hands the
// request to its server, or drops it when the server is gone.
class EnqueueRequest : public HasServerRef {
public:
    EnqueueRequest(const boost::shared_ptr<Server>& server, RequestPtr request, RequestPriority priority);
    void operator()() const;

private:
    RequestPtr request_;
    RequestPriority priority_;
};

// "Request(<url>, <status number>, <response code>)", the URL as
// Request::loggableUrl gives it.
std::ostream& operator<<(std::ostream& out, const Request& request);
// "RequestPtr(" the text form or "NULL" ")".
std::ostream& operator<<(std::ostream& out, const RequestPtr& request);
std::string toString(const RequestPtr& request);

template <>
struct fmt::formatter<Request> : fmt::ostream_formatter {};

template <>
struct fmt::formatter<RequestPtr> : fmt::formatter<fmt::string_view> {
    template <class Context>
    auto format(const RequestPtr& request, Context& context) const
    {
        return fmt::formatter<fmt::string_view>::format(toString(request), context);
    }
};
