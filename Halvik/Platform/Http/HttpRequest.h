#pragma once
// HttpRequest: one exchange's settings (method, URL, headers, body,
// timeouts, destination) and its live counters; AbstractHttpRequest holds
// the settings for every platform request. Fields are plain values: set
// before start() and not changed while the exchange runs.
//
// Progress events go to the two dispatchers, which keep the queue that
// Queue() named when the request was made; a later setQueue() moves only
// where the promise's callbacks run.

#include "Halvik/Async/EventDispatcher.h"
#include "Halvik/Async/WorkQueue.h"
#include "Halvik/Platform/Filesystem/FilePath.h"
#include "Halvik/Platform/Http/Http.h"
#include "Halvik/Platform/Json/JsonService.h"
#include "Halvik/Platform/Json/JsonTypes.h"
#include "Halvik/Util/Bytes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Halvik {

class HttpRequestEvent {
public:
    explicit HttpRequestEvent(HttpRequestPtr request) : request_(std::move(request)) {}
    virtual ~HttpRequestEvent() = default;
    const HttpRequestPtr& request() const { return request_; }

private:
    HttpRequestPtr request_;
};

// The request's counters tell the progress.
class HttpUploadProgressEvent : public HttpRequestEvent {
public:
    using HttpRequestEvent::HttpRequestEvent;
};

class HttpDownloadProgressEvent : public HttpRequestEvent {
public:
    // The chunk that has just arrived, or empty when the body goes to a file.
    HttpDownloadProgressEvent(HttpRequestPtr request, BytesPtr data)
        : HttpRequestEvent(std::move(request)), data_(std::move(data))
    {
    }
    const BytesPtr& data() const { return data_; }

private:
    BytesPtr data_;
};

using HttpHeaderMap = std::map<std::string, std::string>;
using HttpUploadProgressDispatcher = std::shared_ptr<EventDispatcher<HttpUploadProgressEvent>>;
using HttpDownloadProgressDispatcher = std::shared_ptr<EventDispatcher<HttpDownloadProgressEvent>>;

class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
public:
    virtual ~HttpRequest() = default;

    virtual HttpMethod Method() const = 0;
    virtual void setMethod(HttpMethod value) = 0;
    virtual const std::string& Url() const = 0;
    virtual void setUrl(std::string value) = 0;
    virtual const HttpHeaderMap& Headers() const = 0;
    virtual void setHeaders(HttpHeaderMap value) = 0;
    virtual const BytesPtr& PostBody() const = 0;
    virtual void setPostBody(BytesPtr value) = 0;
    virtual const std::optional<JsonObject>& PostJson() const = 0;
    virtual void setPostJson(std::optional<JsonObject> value) = 0;
    virtual const FilePathPtr& PostFile() const = 0;
    virtual void setPostFile(FilePathPtr value) = 0;
    virtual std::optional<std::int32_t> ConnectTimeoutMillis() const = 0;
    virtual void setConnectTimeoutMillis(std::optional<std::int32_t> value) = 0;
    virtual std::optional<std::int32_t> ReadTimeoutMillis() const = 0;
    virtual void setReadTimeoutMillis(std::optional<std::int32_t> value) = 0;
    virtual const std::string& ContentType() const = 0;
    virtual void setContentType(std::string value) = 0;
    virtual const FilePathPtr& DownloadPath() const = 0;
    virtual void setDownloadPath(FilePathPtr value) = 0;
    virtual bool BufferResponse() const = 0;
    virtual void setBufferResponse(bool value) = 0;
    virtual const std::shared_ptr<WorkQueue>& Queue() const = 0;
    virtual void setQueue(std::shared_ptr<WorkQueue> value) = 0;
    virtual std::int64_t CountOfBytesSent() const = 0;
    virtual std::int64_t CountOfBytesExpectedToSend() const = 0;
    virtual std::int64_t CountOfBytesReceived() const = 0;
    virtual std::optional<std::int64_t> CountOfBytesExpectedToReceive() const = 0;
    virtual const HttpUploadProgressDispatcher& OnUploadProgress() const = 0;
    virtual const HttpDownloadProgressDispatcher& OnDownloadProgress() const = 0;
    virtual HttpResponsePromisePtr start() = 0;

    // False whenever a DownloadPath is set; otherwise BufferResponse.
    bool WillBufferResponse() const { return !DownloadPath() && BufferResponse(); }
    // Something was sent and all of it.
    bool UploadDone() const { return CountOfBytesSent() > 0 && CountOfBytesSent() == CountOfBytesExpectedToSend(); }
};

// The serial "Request Event Queue", made on first use.
const std::shared_ptr<WorkQueue>& DefaultRequestEventQueue();

class AbstractHttpRequest : public HttpRequest {
public:
    // The client is held weakly: it keeps its requests in flight, and a
    // strong reference back would keep both alive for good.
    AbstractHttpRequest(HttpMethod method, std::string url, std::weak_ptr<Http> http, JsonServicePtr jsonService);

    HttpMethod Method() const override { return method_; }
    void setMethod(HttpMethod value) override { method_ = value; }
    const std::string& Url() const override { return url_; }
    void setUrl(std::string value) override { url_ = std::move(value); }
    const HttpHeaderMap& Headers() const override { return headers_; }
    void setHeaders(HttpHeaderMap value) override { headers_ = std::move(value); }
    const BytesPtr& PostBody() const override { return postBody_; }
    void setPostBody(BytesPtr value) override { postBody_ = std::move(value); }
    const std::optional<JsonObject>& PostJson() const override { return postJson_; }
    void setPostJson(std::optional<JsonObject> value) override { postJson_ = std::move(value); }
    const FilePathPtr& PostFile() const override { return postFile_; }
    void setPostFile(FilePathPtr value) override { postFile_ = std::move(value); }
    std::optional<std::int32_t> ReadTimeoutMillis() const override { return readTimeoutMillis_; }
    void setReadTimeoutMillis(std::optional<std::int32_t> value) override { readTimeoutMillis_ = value; }
    std::optional<std::int32_t> ConnectTimeoutMillis() const override { return connectTimeoutMillis_; }
    void setConnectTimeoutMillis(std::optional<std::int32_t> value) override { connectTimeoutMillis_ = value; }
    const std::string& ContentType() const override { return contentType_; }
    void setContentType(std::string value) override { contentType_ = std::move(value); }
    const FilePathPtr& DownloadPath() const override { return downloadPath_; }
    void setDownloadPath(FilePathPtr value) override { downloadPath_ = std::move(value); }
    bool BufferResponse() const override { return bufferResponse_; }
    void setBufferResponse(bool value) override { bufferResponse_ = value; }
    const std::shared_ptr<WorkQueue>& Queue() const override { return queue_; }
    void setQueue(std::shared_ptr<WorkQueue> value) override { queue_ = std::move(value); }
    std::int64_t CountOfBytesSent() const override { return 0; }
    std::int64_t CountOfBytesExpectedToSend() const override { return 0; }
    std::int64_t CountOfBytesReceived() const override { return 0; }
    std::optional<std::int64_t> CountOfBytesExpectedToReceive() const override { return std::nullopt; }
    const HttpUploadProgressDispatcher& OnUploadProgress() const override { return onUploadProgress_; }
    const HttpDownloadProgressDispatcher& OnDownloadProgress() const override { return onDownloadProgress_; }

    // Hands the request to its client; a client that is gone rejects it
    // with status 0 and "Invalid request".
    HttpResponsePromisePtr start() override;

    std::shared_ptr<Http> http() const { return http_.lock(); }
    const JsonServicePtr& jsonService() const { return jsonService_; }

private:
    HttpMethod method_;
    std::string url_;
    HttpHeaderMap headers_;
    BytesPtr postBody_;
    std::optional<JsonObject> postJson_;
    FilePathPtr postFile_;
    std::optional<std::int32_t> readTimeoutMillis_;
    std::optional<std::int32_t> connectTimeoutMillis_;
    std::string contentType_ = "application/json";
    FilePathPtr downloadPath_;
    bool bufferResponse_ = true;
    std::shared_ptr<WorkQueue> queue_;
    const std::weak_ptr<Http> http_;
    const JsonServicePtr jsonService_;
    const HttpUploadProgressDispatcher onUploadProgress_;
    const HttpDownloadProgressDispatcher onDownloadProgress_;
};

} // namespace Halvik
