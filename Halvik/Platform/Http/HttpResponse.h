#pragma once
// HttpResponse: the record of a finished exchange, made by the client when
// the exchange ends and then only read. The header map is computed on first
// read by the platform response's parseHeaders(); a write replaces it for
// good.

#include "Halvik/Platform/Filesystem/FilePath.h"
#include "Halvik/Platform/Http/HttpRequest.h"
#include "Halvik/Platform/Json/JsonTypes.h"
#include "Halvik/Util/Bytes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Halvik {

class HttpResponse {
public:
    explicit HttpResponse(HttpRequestPtr request) : request_(std::move(request)) {}
    virtual ~HttpResponse() = default;
    HttpResponse(const HttpResponse&) = delete;
    HttpResponse& operator=(const HttpResponse&) = delete;

    bool Success() const { return success_; }
    void setSuccess(bool value) { success_ = value; }
    std::int64_t StatusCode() const { return statusCode_; }
    void setStatusCode(std::int64_t value) { statusCode_ = value; }
    const std::optional<std::string>& ContentType() const { return contentType_; }
    void setContentType(std::optional<std::string> value) { contentType_ = std::move(value); }
    const std::optional<std::string>& ErrorMessage() const { return errorMessage_; }
    void setErrorMessage(std::optional<std::string> value) { errorMessage_ = std::move(value); }
    const BytesPtr& Content() const { return content_; }
    void setContent(BytesPtr value) { content_ = std::move(value); }
    const FilePathPtr& ContentPath() const { return contentPath_; }
    void setContentPath(FilePathPtr value) { contentPath_ = std::move(value); }
    const HttpRequestPtr& Request() const { return request_; }

    const HttpHeaderMap& Headers() const;
    void setHeaders(HttpHeaderMap value) { headers_ = std::move(value); }
    virtual HttpHeaderMap parseHeaders() const = 0;

    // The "etag" entry of Headers.
    std::optional<std::string> Etag() const;
    // Content as UTF-8 (empty text when it is not valid); absent without content.
    std::optional<std::string> ContentAsString() const;
    // Parsed by the request's JSON service, from ContentPath when set, else
    // from Content; absent for a request that is not an AbstractHttpRequest.
    std::optional<JsonObject> getJson() const;

private:
    bool success_ = false;
    std::int64_t statusCode_ = 0;
    std::optional<std::string> contentType_;
    std::optional<std::string> errorMessage_;
    BytesPtr content_;
    FilePathPtr contentPath_;
    const HttpRequestPtr request_;
    mutable std::optional<HttpHeaderMap> headers_;
};

} // namespace Halvik
