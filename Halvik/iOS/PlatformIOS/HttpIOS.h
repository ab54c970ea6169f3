#pragma once
// HttpIOS: the Linux HTTP client, over libcurl. One long-lived operation on
// the serial "HttpIOS operation queue" drives one multi handle: every
// header, body, progress, download and completion step of every request
// runs there, one at a time. start() may be called on any thread; it enters
// the request in currentRequests (under the client's lock) before the
// transfer is handed to the driver, which a wake-up call tells at once.
// A request is in flight once at a time: starting it again before its
// completion rejects with "Invalid request".
//
// What libcurl is told, as the platform session would behave: HTTP/1.1,
// http and https only, redirects followed to https only (ten at most, each
// hop verified), no cookies, no cache, compressed bodies decoded. Peer and
// host are always verified against the system's anchors. The read timeout
// is an inactivity timeout; the connect timeouts are stored, not applied.
//
// Destroying the client stops the driver and rejects every request still
// in flight with status 0 ("cancelled"), so no promise stays pending. The
// session of the platform form is not replaceable here.

#include "Halvik/Async/OperationQueue.h"
#include "Halvik/Platform/Http/Http.h"
#include "Halvik/Platform/Json/JsonService.h"
#include "Halvik/Util/BaseError.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

namespace Halvik {

class HttpRequestIOS;
struct HttpIOSDriver;

// The cause of a rejection for a failed transfer: libcurl's text.
class HttpTransferError : public BaseError {
public:
    using BaseError::BaseError;
};

class HttpIOS : public Http, public std::enable_shared_from_this<HttpIOS> {
public:
    explicit HttpIOS(JsonServicePtr jsonService);
    ~HttpIOS() override;
    HttpIOS(const HttpIOS&) = delete;
    HttpIOS& operator=(const HttpIOS&) = delete;

    HttpRequestPtr makeRequest(HttpMethod method, const std::string& url) override;
    HttpResponsePromisePtr start(const HttpRequestPtr& request) override;

    std::int32_t DefaultConnectTimeoutMillis() const override { return defaultConnectTimeoutMillis_.load(); }
    void setDefaultConnectTimeoutMillis(std::int32_t value) override { defaultConnectTimeoutMillis_.store(value); }
    std::int32_t DefaultReadTimeoutMillis() const override { return defaultReadTimeoutMillis_.load(); }
    void setDefaultReadTimeoutMillis(std::int32_t value) override { defaultReadTimeoutMillis_.store(value); }

    const std::shared_ptr<OperationQueue>& queue() const { return queue_; }
    const JsonServicePtr& jsonService() const { return jsonService_; }
    // A copy of the requests in flight, by task identifier.
    std::map<std::int64_t, std::shared_ptr<HttpRequestIOS>> currentRequests() const;
    std::shared_ptr<HttpRequestIOS> getRequestForTask(std::int64_t identifier) const;

    // Tests only: the PEM file of the anchors that stand in for the system's
    // (an empty path restores the system's). Verification itself stays on.
    static void setTestAnchorFile(const boost::filesystem::path& pemFile);

private:
    const std::shared_ptr<OperationQueue> queue_;
    const JsonServicePtr jsonService_;
    const std::shared_ptr<HttpIOSDriver> driver_;
    std::atomic<std::int32_t> defaultConnectTimeoutMillis_{15000};
    std::atomic<std::int32_t> defaultReadTimeoutMillis_{180000};
};

} // namespace Halvik
