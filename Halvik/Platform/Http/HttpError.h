#pragma once
// HttpError: the failure of an exchange: a status code (0 when no HTTP
// answer counts), an optional message and cause, and the response when there
// was one.

#include "Halvik/Platform/Http/Http.h"
#include "Halvik/Util/BaseError.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Halvik {

class HttpError : public BaseError {
public:
    HttpError(std::int64_t code, std::optional<std::string> message, HttpResponsePtr response = nullptr,
              ErrorValue cause = nullptr);
    // Status code and message copied from the response now.
    explicit HttpError(HttpResponsePtr response, ErrorValue cause = nullptr);

    std::int64_t StatusCode() const { return statusCode_; }
    const HttpResponsePtr& Response() const { return response_; }
    std::optional<std::string> ErrorMessage() const { return Message(); }
    // The URL of the response's request; empty without a response.
    std::string Url() const;
    // "HttpError(status:…, message:…, url:…, cause:…)".
    std::string toString() const;
    std::string description() const override { return toString(); }
    std::string debugDescription() const override { return toString(); }

private:
    std::int64_t statusCode_;
    HttpResponsePtr response_;
};

} // namespace Halvik
