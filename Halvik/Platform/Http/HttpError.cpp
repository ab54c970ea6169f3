/*
 * Builds the error from explicit values or from a response, and renders it as one line of text; a
 * null response is accepted throughout.
 */
#include "Halvik/Platform/Http/HttpError.h"

#include "Halvik/Platform/Http/HttpResponse.h"

namespace Halvik {

HttpError::HttpError(std::int64_t code, std::optional<std::string> message, HttpResponsePtr response, ErrorValue cause)
    : BaseError(std::move(message), std::move(cause)), statusCode_(code), response_(std::move(response))
{
}

// The response is copied into the delegated call, not moved, because the neighbouring arguments
// read it too and their evaluation order is not fixed.
HttpError::HttpError(HttpResponsePtr response, ErrorValue cause)
    : HttpError(response ? response->StatusCode() : 0, response ? response->ErrorMessage() : std::nullopt, response,
                std::move(cause))
{
}

std::string HttpError::Url() const
{
    return response_ && response_->Request() ? response_->Request()->Url() : std::string();
}

std::string HttpError::toString() const
{
    auto message = ErrorMessage();
    auto cause = Cause();
    return "HttpError(status:" + std::to_string(statusCode_) + ", message:" + (message ? *message : "none")
        + ", url:" + Url() + ", cause:" + (cause ? errorDebugDescription(cause) : "none") + ")";
}

} // namespace Halvik
