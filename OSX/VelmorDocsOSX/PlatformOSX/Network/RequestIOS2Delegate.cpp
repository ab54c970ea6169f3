/*
 * Runs one libcurl exchange on a transfer thread and turns its outcome into a single posted close.
 * perform() takes its own reference to the request, wires the callbacks and loops until the
 * transfer ends, abort() is called or the watchdog fires; meanwhile onHeader() and onData() feed
 * the core, and onRead() and onSeek() supply the body. These steps only leave their outcome in
 * reason_, trustReason_ and result_. finish() must follow perform(): postClose() reads that
 * outcome, and then what the exchange held is let go. mutex_ covers just the members that abort(),
 * cleanup() and description() may touch from other threads.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Network/CurlTransfer.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2TrustPrompt.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustChallengeContext.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Task/WorkQueue.h"

#include <openssl/ssl.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

const char* const kRequestIOS2DelegateChannel = "RequestIOS2";
// Upper bound of one wait in the loop, so abort_ is looked at again after a quarter of a second
// even without a wake-up.
constexpr std::chrono::milliseconds kMaxPoll{250};

// Header names the core reads, in the spelling it reads them.
const char* const kCoreHeaders[] = {"ETag", "Velmor-Probable-Size", "Warning"};

// Strips blanks and line ends from both sides: " a b " followed by CR LF gives "a b", and text
// made of nothing else gives an empty string.
std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string failureText(int code);

} // namespace

// With code 200, "etag" is stored as "ETag", while "Content-Type" and "Warning" are dropped; with
// 503 all three stay. Two "Warning" lines with the values "a" and "b" become "a, b", in the order
// of arrival.
Request::HeaderMap RequestIOS2Delegate::makeHeaderMap(int code, const HeaderLines& lines)
{
    Request::HeaderMap map;
    const bool goodOrNotModified = code == 200 || code == 304;
    for (const auto& [rawName, value] : lines) {
        std::string name = rawName;
        bool coreHeader = false;
        for (const char* known : kCoreHeaders) {
            if (strcasecmp(name.c_str(), known) == 0) {
                name = known;
                coreHeader = true;
            }
        }
        // The name already has the core's spelling here, so a plain comparison finds Warning in
        // whatever case it came.
        if (goodOrNotModified && (!coreHeader || name == "Warning"))
            continue;
        // emplace() leaves an existing entry untouched and returns it, which is what the join
        // needs.
        const auto [at, inserted] = map.emplace(name, value);
        if (!inserted)
            at->second += ", " + value;
    }
    return map;
}

namespace {

std::string failureText(int code)
{
    if (code == 503)
        return "Service is unavailable or starting up";
    char text[80];
    // The fixed text and an int of at most 11 characters fit into the 80 bytes.
    std::snprintf(text, sizeof text, "Error connecting to server (response code %d)", code);
    return text;
}

// self is the delegate set as CURLOPT_HEADERDATA, a raw pointer, so the delegate has to outlive
// the transfer. The same holds for the three thunks below.
size_t headerThunk(char* data, size_t size, size_t count, void* self)
{
    return static_cast<RequestIOS2Delegate*>(self)->onHeader(data, size * count);
}

size_t writeThunk(char* data, size_t size, size_t count, void* self)
{
    return static_cast<RequestIOS2Delegate*>(self)->onData(data, size * count);
}

size_t readThunk(char* buffer, size_t size, size_t count, void* self)
{
    return static_cast<RequestIOS2Delegate*>(self)->onRead(buffer, size * count);
}

int seekThunk(void* self, curl_off_t offset, int origin)
{
    return static_cast<RequestIOS2Delegate*>(self)->onSeek(offset, origin);
}

CURLcode sslContextThunk(CURL*, void* sslContext, void* context)
{
    // Every new TLS context gets the trust decision in place of OpenSSL's
    // own chain verification.
    installServerTrustDecision(static_cast<SSL_CTX*>(sslContext),
                               *static_cast<boost::shared_ptr<TrustChallengeContext>*>(context));
    return CURLE_OK;
}

} // namespace

// The watchdog runs from construction, so time spent waiting for a transfer thread counts too. A
// null request or a time-out of 0 leaves cancelTimer empty, and its users test for that.
RequestIOS2Delegate::RequestIOS2Delegate(const boost::shared_ptr<RequestIOS2>& request)
    : cRequest(request)
    , timeout(request ? request->getTimeout() : 0)
    , started_(std::chrono::steady_clock::now())
{
    if (timeout > 0) {
        cancelTimer = std::make_unique<Halvik::Watchdog>(timeout);
        cancelTimer->arm();
    }
}

RequestIOS2Delegate::~RequestIOS2Delegate()
{
    cleanup();
}

std::string RequestIOS2Delegate::description() const
{
    // The mutex is not recursive, so no caller may hold mutex_ here.
    std::lock_guard<std::mutex> lock(mutex_);
    return cRequest ? fmt::format("RequestIOS2Delegate({0})", static_cast<const Request&>(*cRequest)) : "RequestIOS2Delegate(NULL)";
}

void RequestIOS2Delegate::cleanup()
{
    if (cancelTimer)
        cancelTimer->disarm();
    // Declared before the lock and so destroyed after the unlock: if this was the last reference,
    // the request's destructor runs without mutex_ held. A second call finds cRequest empty and
    // releases nothing.
    boost::shared_ptr<RequestIOS2> released;
    std::lock_guard<std::mutex> lock(mutex_);
    released.swap(cRequest);
}

void RequestIOS2Delegate::abort()
{
    // Set before the lock is taken. perform() publishes trustContext_ under the same lock and
    // reads abort_ afterwards, so either this call sees the context or perform() sees the flag.
    abort_ = true;
    boost::shared_ptr<TrustChallengeContext> trust;
    {
        // multi_ is set only while the loop runs, and perform() clears it under this lock, so the
        // wake-up does not reach a multi handle that the exchange has left.
        std::lock_guard<std::mutex> lock(mutex_);
        if (multi_)
            curl_multi_wakeup(static_cast<CURLM*>(multi_));
        trust = trustContext_;
    }
    // Also a prompt this transfer has yet to register: the shutdown joins
    // this thread.
    if (trust)
        trust->declineOpenPrompt();
}

void RequestIOS2Delegate::invalidateCancelTimer()
{
    // perform() and pollTimeout() both ignore the watchdog once this is set, and nothing sets it
    // back.
    cancelTimerInvalidated_ = true;
    if (cancelTimer)
        cancelTimer->disarm();
}

std::chrono::milliseconds RequestIOS2Delegate::pollTimeout() const
{
    // Without a running watchdog there is no deadline to meet, only the regular look at abort_.
    if (!cancelTimer || headDelivered_ || cancelTimerInvalidated_)
        return kMaxPoll;
    // Wake when the watchdog is due, so it is seen before libcurl's own
    // low-speed limit of the same length.
    const auto due = started_ + std::chrono::seconds(timeout);
    // With a time-out of 30 s, 10 s in leaves 20,000 ms and the wait is 250 ms; with 100 ms left
    // it is 101 ms; past the deadline the value is negative and the wait is 0. The added
    // millisecond makes up for the cast rounding down, which could wake the loop just before the
    // watchdog is due.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    return std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(0), kMaxPoll);
}

// Only notes the reason; the loop reads it right after triggerIfExpired() and stops.
void RequestIOS2Delegate::watchdogFired()
{
    ZYR_WARN(kRequestIOS2DelegateChannel, "No response for {0} seconds, cancelling {1}", timeout, description());
    reason_ = Reason::TimedOut;
}

void RequestIOS2Delegate::perform(void* multiHandle, const boost::shared_ptr<CurlTransfer>& transfer,
                                  ZyrInputStreamPtr body)
{
    {
        // A reference of its own, so a cleanup() from another thread cannot take the request away
        // in mid-transfer.
        std::lock_guard<std::mutex> lock(mutex_);
        active_ = cRequest;
    }
    transfer_ = transfer;
    body_ = std::move(body);
    if (!active_)
        return; // replaced before it ran: the replacement closes the request

    CURL* easy = transfer->easy;
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, headerThunk);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeThunk);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    auto trust = boost::make_shared<TrustChallengeContext>(active_->getServer(), transfer->peerHost, description());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        trustContext_ = trust;
    }
    if (abort_)
        trust->declineOpenPrompt(); // aborted before abort() could see it
    // Called on this thread, inside the handshake. While the user decides,
    // this thread does not count against the transfer threads, so the other
    // exchanges go on.
    trustContext_->setWatchdog(
        [this] {
            invalidateCancelTimer();
            TransferRegistry::sharedInstance().promptOpened();
        },
        [] { TransferRegistry::sharedInstance().promptClosed(); });
    // Called only when the exchange opens a new connection: a reused one was
    // decided in its own handshake, for the same scheme, host and port.
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, sslContextThunk);
    // This is the address of the member, not a copy. sslContextThunk() reads it during the
    // handshake and stores a copy of the shared pointer in the SSL_CTX.
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &trustContext_);
    if (body_) {
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, readThunk);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, seekThunk);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
    }

    CURLM* multi = static_cast<CURLM*>(multiHandle);
    // Without a multi handle, or when the add fails, result_ keeps its initial value and finish()
    // reports a failure.
    if (multi && curl_multi_add_handle(multi, easy) == CURLM_OK) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            multi_ = multi;
        }
        for (;;) {
            // Checked ahead of the watchdog, so a shutdown is reported as such even when the
            // time-out is due as well.
            if (abort_) {
                reason_ = Reason::Aborted;
                break;
            }
            // Covers only the wait for the head; a long body does not run into this limit.
            if (cancelTimer && !headDelivered_ && !cancelTimerInvalidated_)
                cancelTimer->triggerIfExpired([this] { watchdogFired(); });
            if (reason_ == Reason::TimedOut)
                break;
            int running = 0;
            curl_multi_perform(multi, &running);
            bool done = false;
            int queued = 0;
            // Empties the whole queue. The result is copied here because the message does not
            // survive curl_multi_remove_handle().
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    result_ = message->data.result;
                    done = true;
                }
            }
            // Nothing running and no message also ends the loop; result_ then still stands for a
            // failure.
            if (done || running == 0)
                break;
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(pollTimeout().count()), nullptr);
        }
        {
            // Cleared before the handle is removed, so a late abort() finds nothing to wake.
            std::lock_guard<std::mutex> lock(mutex_);
            multi_ = nullptr;
        }
        // A complete exchange leaves its connection in the multi handle's
        // cache for the next one; an unfinished one closes it.
        curl_multi_remove_handle(multi, easy);
    }
    // Drops the callbacks, one of which captures this delegate: the SSL_CTX holds its own
    // reference to the context, which may therefore live longer than the delegate.
    trustContext_->setWatchdog({});
    // A refused chain fails the handshake; the decision's reason is the text.
    if (reason_ == Reason::None && result_ != CURLE_OK && !trustContext_->refusalReason().empty()) {
        // Reached only with no other reason recorded, so an abort or time-out noted by the loop
        // keeps its own text.
        reason_ = Reason::TrustRefused;
        trustReason_ = trustContext_->refusalReason();
    }
}

void RequestIOS2Delegate::finish()
{
    // active_ is empty when cleanup() came before perform(), and no close is posted then.
    // postClose() still needs active_ and transfer_, so they are released only after it.
    if (active_)
        postClose(result_);
    active_.reset();
    body_.reset();
    transfer_.reset();
    cleanup();
}

// Does not pass the closePosted_ guard, so it must not be used for an exchange that also reaches
// finish().
void RequestIOS2Delegate::postFailure(const boost::shared_ptr<Request>& request, const std::string& reason)
{
    ZYR_WARN(kRequestIOS2DelegateChannel, "{0} didFailWithError:{1}", fmt::format("RequestIOS2Delegate({0})", *request), reason);
    if (request->getErrorMessage().empty())
        request->setErrorMessage(reason);
    // The closure holds this reference until the close has run on the worker.
    RequestPtr held = request;
    WorkQueue::sharedInstance().perform([held] { held->handleCloseFailure(); }, DispatchType::MainWorkerThread);
}

void RequestIOS2Delegate::postClose(int curlResult)
{
    // Tests and sets in one step, so a second call posts nothing.
    if (closePosted_.exchange(true))
        return;
    RequestPtr request = active_;
    const bool complete = curlResult == CURLE_OK && reason_ == Reason::None;
    // A finished transfer is not enough, the core's status has to be good too; a complete 503
    // response goes on to the failure part.
    if (complete && request->getStatus() == Request::goodResponse) {
        const DispatchType where
            = request->isHandleCloseActionsAsync() ? DispatchType::WorkerThread : DispatchType::MainWorkerThread;
        WorkQueue::sharedInstance().perform([request] { request->handleCloseSuccess(); }, where);
        return;
    }

    std::string text;
    std::string domain = "VelmorDocs";
    int code = 1;
    TransportFailure failure = TransportFailure::None;
    // A recorded reason goes before libcurl's code, because after an abort or time-out result_
    // still has its initial value.
    switch (reason_) {
    case Reason::Aborted:
        text = AbortText;
        break;
    case Reason::TimedOut:
        text = TimedOutText;
        failure = TransportFailure::TimedOut;
        break;
    case Reason::TrustRefused:
        text = trustReason_;
        failure = trustReason_ == RequestIOS2TrustPrompt::CancelledReason ? TransportFailure::CertificateDeclined
                                                                          : TransportFailure::CertificateNotTrusted;
        break;
    // None and DataFailed arrive here. A complete 503 gives domain Velmordocs, code 2 and failure
    // None, since the transport itself worked; CURLE_COULDNT_CONNECT (7) gives domain libcurl,
    // code 7 and CouldNotConnect.
    default:
        if (curlResult == CURLE_OK) {
            domain = "Velmordocs";
            code = 2;
            text = failureText(request->getHttpResponseCode());
        } else {
            domain = "libcurl";
            code = curlResult;
            // A first byte other than zero means libcurl left a detailed text; otherwise the
            // general text for the code serves.
            text = transfer_ && transfer_->errorBuffer[0] ? transfer_->errorBuffer
                                                          : curl_easy_strerror(static_cast<CURLcode>(curlResult));
            failure = transportFailureOf(curlResult);
        }
    }
    ZYR_WARN(kRequestIOS2DelegateChannel, "{0} didFailWithError:{1}", description(),
             fmt::format("Error Domain={0} Code={1} \"{2}\"", domain, code, text));
    // This and the next test fill only what is still empty, so a cause stored earlier is kept.
    if (request->getErrorMessage().empty())
        request->setErrorMessage(text);
    if (request->getTransportFailure() == TransportFailure::None)
        request->setTransportFailure(failure);
    WorkQueue::sharedInstance().perform([request] { request->handleCloseFailure(); },
                                        DispatchType::MainWorkerThread);
}

// Codes outside the list, such as CURLE_WRITE_ERROR after onData() returned 0, become Unknown.
TransportFailure RequestIOS2Delegate::transportFailureOf(int curlResult)
{
    switch (static_cast<CURLcode>(curlResult)) {
    case CURLE_OK:
        return TransportFailure::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return TransportFailure::InvalidAddress;
    case CURLE_COULDNT_RESOLVE_HOST:
        return TransportFailure::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return TransportFailure::CouldNotConnect;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return TransportFailure::ConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
        return TransportFailure::NotAServer;
    case CURLE_SSL_CONNECT_ERROR:
        return TransportFailure::SecureConnectionFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_ISSUER_ERROR:
        return TransportFailure::CertificateNotTrusted;
    case CURLE_OPERATION_TIMEDOUT:
        return TransportFailure::TimedOut;
    default:
        return TransportFailure::Unknown;
    }
}

// libcurl passes one complete header line per call, the blank closing line included. Lines gather
// in headLines_ until that blank line hands them to the core together.
std::size_t RequestIOS2Delegate::onHeader(const char* data, std::size_t size)
{
    if (headDelivered_)
        return size; // trailers
    const std::string line(data, size);
    // A status line starts a new block and drops what an earlier one left. In "HTTP/1.1 200 OK"
    // the space is at index 8, and atoi() reads 200 from index 9 on; without a space the code
    // stays 0.
    if (line.rfind("HTTP/", 0) == 0) {
        headLines_.clear();
        headCode_ = 0;
        const auto space = line.find(' ');
        if (space != std::string::npos)
            headCode_ = std::atoi(line.c_str() + space + 1);
        return size;
    }
    const std::string trimmed = trim(line);
    if (!trimmed.empty()) {
        // Splits at the first colon, so a value may contain more of them; a line without one is
        // ignored.
        const auto colon = trimmed.find(':');
        if (colon != std::string::npos)
            headLines_.emplace_back(trim(trimmed.substr(0, colon)), trim(trimmed.substr(colon + 1)));
        return size;
    }
    // The blank line ends a block; informational ones are skipped.
    if (headCode_ >= 100 && headCode_ < 200) {
        // After a 100 the real head is still to come, so headDelivered_ stays false and the
        // watchdog keeps running.
        headLines_.clear();
        return size;
    }
    // Set before the core is called, so the head is not delivered again whatever happens there.
    headDelivered_ = true;
    if (cancelTimer)
        cancelTimer->disarm();
    try {
        active_->handleResponseHeaders(headCode_, makeHeaderMap(headCode_, headLines_));
    } catch (...) {
        ZYR_LOG_EXCEPTION(kRequestIOS2DelegateChannel, fmt::format("Unexpected error handling the response head of {0}", *active_));
        // The exception must not pass through libcurl's C code; returning 0 for a line that has
        // bytes makes libcurl end the transfer.
        reason_ = Reason::DataFailed;
        return 0;
    }
    headLines_.clear();
    return size;
}

std::size_t RequestIOS2Delegate::onData(const char* data, std::size_t size)
{
    try {
        active_->handleIncomingData(data, size);
    } catch (...) {
        ZYR_LOG_EXCEPTION(kRequestIOS2DelegateChannel, fmt::format("Unexpected error handling incoming data for {0}", *active_));
        return 0; // fails the transfer with libcurl's write error
    }
    return size;
}

std::size_t RequestIOS2Delegate::onRead(char* buffer, std::size_t capacity)
{
    if (!body_)
        return CURL_READFUNC_ABORT;
    // With a bodyLength of 1000 and a stream that ends after 600 bytes, read() gives 0 and the
    // transfer is aborted. Handing that 0 on would tell libcurl that the upload is complete.
    const std::int64_t got = body_->read(buffer, capacity);
    // A failed read, or an end before the announced length, must not pass
    // for the end of the body.
    if (got < 0 || (got == 0 && body_->totalBytesRead() < transfer_->bodyLength))
        return CURL_READFUNC_ABORT;
    return static_cast<std::size_t>(got);
}

int RequestIOS2Delegate::onSeek(std::int64_t offset, int origin)
{
    // libcurl asks for this when it has to send the body again. Only a return to the very start
    // can be served, since the stream is replaced and not repositioned.
    if (offset != 0 || origin != SEEK_SET || !body_)
        return CURL_SEEKFUNC_CANTSEEK;
    ZYR_DEBUG("RequestIOS2Delegate", "Need new body stream for {0}", *active_);
    // body_ changes only once there is a new stream, so a failed copy leaves the old one in place.
    ZyrInputStreamPtr fresh = body_->copy();
    if (!fresh)
        return CURL_SEEKFUNC_FAIL;
    fresh->open();
    body_ = fresh;
    return CURL_SEEKFUNC_OK;
}
