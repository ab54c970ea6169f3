#pragma once
// RequestIOS2Delegate: the state of one exchange of a RequestIOS2 and the
// transfer loop that runs it. A transfer thread drives the easy handle
// through its own multi handle (polling at most 250 ms at a time), whose
// connection cache outlives the exchange (TransferRegistry), and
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
// above 0, until the response head, and stopped for good when a trust
// prompt opens), abort() and a trust refusal only record a reason and stop
// the loop; abort() also declines the transfer's trust prompt, open or yet
// to come.
//
// The server-trust decision (the static operations below) runs inside the
// TLS handshake on the thread that drives it, for the connection described
// by a TrustChallengeContext; the web socket shares it. It evaluates the
// chain against the system's anchors; a recoverable failure is evaluated
// again with the application's CA certificate ("ca1.der" among the
// resources, loaded once per process) as an extra anchor. Then, by the
// result, the saved certificate of the server, its restricted-SSL policy
// (a missing policy counts as restricted) and the pinned demonstration
// certificates, it accepts (saving a new certificate), refuses, or asks the
// user through a trust prompt and waits for the answer.
//
// abort() may be called from any thread; everything else runs on the
// transfer thread, except construction and cleanup(). The delegate keeps the
// request alive (cRequest) until cleanup(), which the transfer thread runs
// when it ends, and which a replaced delegate gets first.

#include "Halvik/Async/Watchdog.h"
#include "Keldar/Server/TransportFailure.h"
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
class SSLValidationInfo;
class TrustChallenge;
class TrustChallengeContext;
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

    // Runs the exchange to its end on the transfer thread's multi handle
    // (a CURLM*), leaving a reusable connection in its cache; then finish()
    // posts the close and lets go of the request. The body stream may be
    // empty (GET or an in-memory body).
    void perform(void* multi, const boost::shared_ptr<CurlTransfer>& transfer, ZyrInputStreamPtr body);
    void finish();
    // Records the shutdown reason and wakes the transfer loop.
    void abort();
    // Stops the watchdog and lets go of the request.
    void cleanup();

    // The kind of a transfer's failure from libcurl's result code (a
    // CURLcode): Unknown for a code without a kind of its own.
    static TransportFailure transportFailureOf(int curlResult);

    // Posts the failure close of an exchange that never ran.
    static void postFailure(const boost::shared_ptr<Request>& request, const std::string& reason);

    // Stops the watchdog for good: a trust prompt waits for the user.
    void invalidateCancelTimer();

    // --- The server-trust decision.
    using ChallengePtr = boost::shared_ptr<TrustChallenge>;
    using ValidationInfoPtr = boost::shared_ptr<SSLValidationInfo>;

    // The verify callback's body for one handshake: 1 accepts (X509_V_OK set
    // on the handshake's context), 0 refuses, with the reason recorded in
    // the challenge context. Blocks while a prompt waits for its answer.
    static int didReceiveAuthenticationChallenge(x509_store_ctx_st* trust,
                                                 const boost::shared_ptr<TrustChallengeContext>& context);
    // The paths: each answers the challenge or hands it to a prompt.
    static void trustedRootOrEnterpriseCertChallenge(const ChallengePtr& challenge, const ValidationInfoPtr& info);
    static void velmorCACertChallenge(const ChallengePtr& challenge, const ValidationInfoPtr& info);
    static void selfSignedCertChallenge(const ChallengePtr& challenge, const ValidationInfoPtr& info);
    static void untrustedCertChallenge(const ChallengePtr& challenge, const ValidationInfoPtr& info);
    static void invalidCertChallenge(const ChallengePtr& challenge);
    // True when it answered the challenge.
    static bool testDemoCertForChallenge(const ChallengePtr& challenge, const ValidationInfoPtr& info);

    using HeaderLines = std::vector<std::pair<std::string, std::string>>;
    // The map the core gets for a response head: for 200 and 304 only
    // "Velmor-Probable-Size" and "ETag"; for any other code every header.
    // Names the core reads ("ETag", "Velmor-Probable-Size", "Warning") are
    // matched regardless of case and stored in that spelling; a repeated
    // header's values are joined with ", ".
    static std::map<std::string, std::string> makeHeaderMap(int code, const HeaderLines& lines);

    // Tests only: the PEM file of the anchors that stand in for the system's
    // (an empty path restores the system's), for the HTTP transport and the
    // web socket alike. Verification itself stays on.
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

    // Guarded by mutex_: the request, the multi handle to wake and the
    // connection's trust context (set on the transfer thread, which reads
    // it without the lock).
    mutable std::mutex mutex_;
    boost::shared_ptr<RequestIOS2> cRequest;
    void* multi_ = nullptr;
    boost::shared_ptr<TrustChallengeContext> trustContext_;

    const int timeout;
    std::unique_ptr<Halvik::Watchdog> cancelTimer;
    std::atomic<bool> cancelTimerInvalidated_{false};
    std::chrono::steady_clock::time_point started_;
    std::atomic<bool> abort_{false};
    std::atomic<bool> closePosted_{false};

    // Transfer thread only.
    boost::shared_ptr<Request> active_;
    boost::shared_ptr<CurlTransfer> transfer_;
    ZyrInputStreamPtr body_;
    Reason reason_ = Reason::None;
    int result_ = 2; // CURLE_FAILED_INIT until the transfer ends
    std::string trustReason_;
    bool headBlockFinal_ = false;
    bool headDelivered_ = false;
    int headCode_ = 0;
    HeaderLines headLines_;
};
