#pragma once
// HttpRequestIOS: the request the Linux client hands out. Once started it
// has a task, the transfer's live counters; responseBuffer and
// deferredError are touched only on the client's operation queue.

#include "Halvik/Platform/Http/HttpRequest.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Halvik {

// One transfer's counters, updated by the client as bytes move and read
// from any thread.
class HttpTask {
public:
    explicit HttpTask(std::int64_t identifier) : identifier_(identifier) {}
    virtual ~HttpTask() = default;
    HttpTask(const HttpTask&) = delete;
    HttpTask& operator=(const HttpTask&) = delete;

    std::int64_t identifier() const { return identifier_; }

    std::atomic<std::int64_t> countOfBytesSent{0};
    std::atomic<std::int64_t> countOfBytesExpectedToSend{0};
    std::atomic<std::int64_t> countOfBytesReceived{0};
    // -1 while no size is announced.
    std::atomic<std::int64_t> countOfBytesExpectedToReceive{-1};

private:
    const std::int64_t identifier_;
};

class HttpRequestIOS : public AbstractHttpRequest {
public:
    using AbstractHttpRequest::AbstractHttpRequest;

    std::int64_t CountOfBytesSent() const override;
    std::int64_t CountOfBytesExpectedToSend() const override;
    std::int64_t CountOfBytesReceived() const override;
    std::optional<std::int64_t> CountOfBytesExpectedToReceive() const override;

    std::shared_ptr<HttpTask> task() const;
    void setTask(std::shared_ptr<HttpTask> task);
    ByteArray& responseBuffer() { return responseBuffer_; }
    const HttpResponsePromisePtr& responsePromise() const { return responsePromise_; }
    void setResponsePromise(HttpResponsePromisePtr promise) { responsePromise_ = std::move(promise); }
    const ErrorValue& deferredError() const { return deferredError_; }
    void setDeferredError(ErrorValue error) { deferredError_ = std::move(error); }

private:
    mutable std::mutex taskMutex_; // the counters are read from any thread
    std::shared_ptr<HttpTask> task_;
    ByteArray responseBuffer_;
    HttpResponsePromisePtr responsePromise_;
    ErrorValue deferredError_;
};

} // namespace Halvik
