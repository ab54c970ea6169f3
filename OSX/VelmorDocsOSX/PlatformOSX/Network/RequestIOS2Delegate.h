#pragma once
// RequestIOS2Delegate: the state of one exchange of a RequestIOS2 and the
// transfer loop that runs it. The transfer thread drives the easy handle
// through a private multi handle (polling at most 250 ms at a time) and
// turns libcurl's callbacks into the core's transport calls: the response
// head once (1xx blocks skipped), every body chunk, the body pieces read from
// ZyrInputStream, and the server-trust decision inside the TLS handshake.
//
// Close: exactly one per exchange, posted only by the transfer thread from
// the one exit of its loop, after its last header or data call returned. A
// complete transfer with a good status posts handleCloseSuccess (worker pool
// when the request's close actions are async, else the main worker queue);
// anything else logs "{0} didFailWithError:{1}", stores the failure text
// when the request has none yet and posts handleCloseFailure to the main
// worker queue. The watchdog (armed from the start while the time-out is
// above 0, until the response head), abort() and a trust refusal only record
// a reason and stop the loop.
//
// abort() may be called from any thread; everything else runs on the
// transfer thread, except construction and cleanup(). The delegate keeps the
// request alive (cRequest) until cleanup(), which the transfer thread runs
// when it ends, and which a replaced delegate gets first.

#include "Halvik/Async/Watchdog.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/ZyrInputStream.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class RequestIOS2;
class Request;
struct CurlTransfer;
struct x509_store_ctx_st;

class RequestIOS2Delegate {
public:
    static constexpr const char* AbortText = "Request aborted: the program is shutting down";
    static constexpr const char* TimedOutText = "Connection timed out.";

    explicit RequestIOS2Delegate(const boost::shared_ptr<RequestIOS2>& request);
    ~RequestIOS2Delegate();
    RequestIOS2Delegate(const RequestIOS2Delegate&) = delete;
    RequestIOS2Delegate& operator=(const RequestIOS2Delegate&) = delete;

    // "RequestIOS2Delegate(<request>)", or with "NULL" once cleaned up.
    std::string description() const;

    // Runs the exchange to its end and posts its close; the transfer thread's
    // body. The body stream may be empty (GET or an in-memory body).
    void run(const boost::shared_ptr<CurlTransfer>& transfer, ZyrInputStreamPtr body);
    // Records the shutdown reason and wakes the transfer loop.
    void abort();
    // Stops the watchdog and lets go of the request.
    void cleanup();

    // Posts the failure close of an exchange that never ran.
    static void postFailure(const boost::shared_ptr<Request>& request, const std::string& reason);

    // The first evaluation of the server's chain, from the TLS handshake:
    // a fresh verification over the system's anchors (or the test anchor),
    // the peer's chain as untrusted, purpose TLS server, the host or IP of
    // the URL. 1 accepts; 0 refuses and records OpenSSL's reason.
    int evaluateServerTrust(x509_store_ctx_st* context);

    using HeaderLines = std::vector<std::pair<std::string, std::string>>;
    // The map the core gets for a response head: for 200 and 304 only
    // "Velmor-Probable-Size" and "ETag"; for any other code every header.
    // Names the core reads ("ETag", "Velmor-Probable-Size", "Warning") are
    // matched regardless of case and stored in that spelling; a repeated
    // header's values are joined with ", ".
    static std::map<std::string, std::string> makeHeaderMap(int code, const HeaderLines& lines);

    // Tests only: the PEM file of the anchors that stand in for the system's
    // (an empty path restores the system's). Verification itself stays on.
    static void setTestAnchorFile(const boost::filesystem::path& pemFile);

    // libcurl's callbacks (transfer thread).
    std::size_t onHeader(const char* data, std::size_t size);
    std::size_t onData(const char* data, std::size_t size);
    std::size_t onRead(char* buffer, std::size_t capacity);
    int onSeek(std::int64_t offset, int origin);

private:
    enum class Reason { None, TimedOut, Aborted, TrustRefused, DataFailed };

    void postClose(int curlResult);
    void watchdogFired();
    std::chrono::milliseconds pollTimeout() const;

    // Guarded by mutex_: the request and the multi handle to wake.
    mutable std::mutex mutex_;
    boost::shared_ptr<RequestIOS2> cRequest;
    void* multi_ = nullptr;

    const int timeout;
    std::unique_ptr<Halvik::Watchdog> cancelTimer;
    std::chrono::steady_clock::time_point started_;
    std::atomic<bool> abort_{false};
    std::atomic<bool> closePosted_{false};

    // Transfer thread only.
    boost::shared_ptr<Request> active_;
    boost::shared_ptr<CurlTransfer> transfer_;
    ZyrInputStreamPtr body_;
    Reason reason_ = Reason::None;
    std::string trustReason_;
    bool headBlockFinal_ = false;
    bool headDelivered_ = false;
    int headCode_ = 0;
    HeaderLines headLines_;
};
